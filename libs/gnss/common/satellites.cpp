#include <cmath>
#include <cstdio>
#include <cstring>

#include "libs/gnss/common/basics.h"
#include "libs/gnss/common/options.h"
#include "libs/gnss/common/trace.h"

namespace qz::gnss {
namespace {

struct Constellation {
  int sys;
  int min_prn;
  int max_prn;
  int first_sat;  // of min_prn
};

// In the order of the satellite numbers.
constexpr Constellation kConstellations[] = {
    {SYS_GPS, 1, 32, 1},     {SYS_GLO, 1, 24, 33},  {SYS_GAL, 1, 36, 57},
    {SYS_QZS, 193, 202, 93}, {SYS_CMP, 1, 64, 103}, {SYS_SBS, 120, 142, 167},
};

constexpr const char* kObsCodes[] = {"",   "1C", "1P", "1W", "1Y", "1M", "1N", "1S", "1L", "1E",
                                     "1A", "1B", "1X", "1Z", "2C", "2D", "2S", "2L", "2X", "2P",
                                     "2W", "2Y", "2M", "2N", "5I", "5Q", "5X", "7I", "7Q", "7X",
                                     "6A", "6B", "6C", "6X", "6Z", "6S", "6L", "8I", "8Q", "8X",
                                     "2I", "2Q", "6I", "6Q", "3I", "3Q", "3X", "1I", "1Q", ""};
constexpr const char* kObsCodesPld[] = {"",   "1C", "1P", "1W", "1Y", "1M", "1N", "1S", "1L", "1E",
                                        "1A", "1B", "1X", "1Z", "2C", "2D", "2S", "2L", "2X", "2P",
                                        "2W", "2Y", "2M", "2N", "5I", "5Q", "5X", "7I", "7Q", "7X",
                                        "6A", "6B", "6C", "6X", "6Z", "6S", "6L", "8L", "8Q", "8X",
                                        "2I", "2Q", "6I", "6Q", "3I", "3Q", "3X", "1I", "1Q", ""};
constexpr unsigned char kObsFreqs[] = {0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 2, 2, 2,
                                       2, 2, 2, 2, 2, 2, 2, 3, 3, 3, 5, 5, 5, 4, 4, 4, 4,
                                       4, 4, 4, 6, 6, 6, 2, 2, 4, 4, 3, 3, 3, 1, 1, 0};
static_assert(std::size(kObsCodes) == 50 && std::size(kObsFreqs) == 50);

constexpr int kPriorityLetters = 16;  // 15 and the terminator

// By constellation (GPS, GLONASS, Galileo, QZSS, SBAS, BeiDou) and band 1 to 7.
char g_codepris[6][MAXFREQ][kPriorityLetters] = {
    {"CPYWMNSL", "PYWCMNDSLX", "IQX", "", "", "", ""},
    {"PC", "PC", "IQX", "", "", "", ""},
    {"CABXZ", "", "IQX", "ABCXZ", "IQX", "IQX", ""},
    {"CSLXZ", "SLX", "IQX", "SLX", "", "", ""},
    {"C", "", "IQX", "", "", "", ""},
    {"IQX", "IQX", "IQX", "IQX", "IQX", "", ""},
};

struct PriorityRow {
  int sys;
  const char* option;
};
constexpr PriorityRow kPriorityRows[] = {{SYS_GPS, "-GL%2s"}, {SYS_GLO, "-RL%2s"},
                                         {SYS_GAL, "-EL%2s"}, {SYS_QZS, "-JL%2s"},
                                         {SYS_SBS, "-SL%2s"}, {SYS_CMP, "-CL%2s"}};

const Constellation* constellation_of_sat(int sat) {
  for (const auto& c : kConstellations) {
    if (sat >= c.first_sat && sat <= c.first_sat + c.max_prn - c.min_prn) return &c;
  }
  return nullptr;
}

const char* code_text(const char* const* table, unsigned char code, int* freq) {
  if (freq) *freq = 0;
  if (code <= 0 || code > MAXCODE + 1) return "";
  if (freq) *freq = kObsFreqs[code];
  return table[code];
}

}  // namespace

int satno(int sys, int prn) {
  if (prn <= 0) return 0;
  for (const auto& c : kConstellations) {
    if (c.sys != sys) continue;
    if (prn < c.min_prn || prn > c.max_prn) return 0;
    return c.first_sat + prn - c.min_prn;
  }
  return 0;
}

int satsys(int sat, int* prn) {
  const Constellation* c = sat >= 1 && sat <= MAXSAT ? constellation_of_sat(sat) : nullptr;
  if (prn) *prn = c ? sat - c->first_sat + c->min_prn : 0;
  return c ? c->sys : SYS_NONE;
}

int satid2no(const char* id) {
  int prn = 0;
  char code = 0;
  if (std::sscanf(id, "%d", &prn) == 1) {
    if (prn >= 1 && prn <= 32) return satno(SYS_GPS, prn);
    if (prn >= 120 && prn <= 142) return satno(SYS_SBS, prn);
    if (prn >= 193 && prn <= 202) return satno(SYS_QZS, prn);
    return 0;
  }
  if (std::sscanf(id, "%c%d", &code, &prn) < 2) return 0;
  switch (code) {
    case 'G':
      return satno(SYS_GPS, prn);
    case 'R':
      return satno(SYS_GLO, prn);
    case 'E':
      return satno(SYS_GAL, prn);
    case 'J':
      return satno(SYS_QZS, prn + 192);
    case 'C':
      return satno(SYS_CMP, prn);
    case 'S':
      return satno(SYS_SBS, prn + 100);
    default:
      return 0;
  }
}

void satno2id(int sat, char* id, int size) {
  if (id == nullptr || size <= 0) return;
  int prn = 0;
  switch (satsys(sat, &prn)) {
    case SYS_GPS:
      std::snprintf(id, size, "G%02d", prn);
      return;
    case SYS_GLO:
      std::snprintf(id, size, "R%02d", prn);
      return;
    case SYS_GAL:
      std::snprintf(id, size, "E%02d", prn);
      return;
    case SYS_QZS:
      std::snprintf(id, size, "J%02d", prn - 192);
      return;
    case SYS_CMP:
      std::snprintf(id, size, "C%02d", prn);
      return;
    case SYS_SBS:
      std::snprintf(id, size, "%03d", prn);
      return;
    default:
      id[0] = '\0';
  }
}

int satexclude(int sat, int svh, const gnss_proc_opts_t* opt) {
  const int sys = satsys(sat, nullptr);
  if (svh < 0) return 1;
  if (opt) {
    if (opt->exsats[sat - 1] == 1) return 1;
    if (opt->exsats[sat - 1] == 2) return 0;
    if (!(sys & opt->navsys)) return 1;
  }
  if (sys == SYS_QZS) svh &= 0xFE;
  if (svh) {
    trace(3, "unhealthy satellite: sat=%3d svh=%02X\n", sat, svh);
    return 1;
  }
  return 0;
}

int testsnr(int base, int freq, double el, double snr, const snrmask_t* mask) {
  if (!mask->ena[base] || freq < 0 || freq >= NFREQ) return 0;
  double a = (el * R2D + 5.0) / 10.0;
  const int i = static_cast<int>(std::floor(a));
  a -= i;
  double minsnr;
  if (i < 1) {
    minsnr = mask->mask[freq][0];
  } else if (i > 8) {
    minsnr = mask->mask[freq][8];
  } else {
    minsnr = (1.0 - a) * mask->mask[freq][i - 1] + a * mask->mask[freq][i];
  }
  return snr < minsnr;
}

unsigned char obs2code(const char* obs, int* freq) {
  if (freq) *freq = 0;
  for (int i = 1; *kObsCodes[i]; ++i) {
    if (std::strcmp(kObsCodes[i], obs) != 0) continue;
    if (freq) *freq = kObsFreqs[i];
    return static_cast<unsigned char>(i);
  }
  return 0;
}

const char* code2obs(unsigned char code, int* freq) { return code_text(kObsCodes, code, freq); }

const char* code2obs_PLD(unsigned char code, int* freq) {
  return code_text(kObsCodesPld, code, freq);
}

void setcodepri(int sys, int freq, const char* pri) {
  trace(3, "setcodepri:sys=%d freq=%d pri=%s\n", sys, freq, pri);
  if (freq <= 0 || freq > MAXFREQ) return;
  for (int row = 0; row < 6; ++row) {
    if (!(sys & kPriorityRows[row].sys)) continue;
    std::snprintf(g_codepris[row][freq - 1], kPriorityLetters, "%s", pri);
  }
}

int getcodepri(int sys, unsigned char code, const char* opt) {
  int row = -1;
  for (int r = 0; r < 6; ++r) {
    if (kPriorityRows[r].sys == sys) row = r;
  }
  if (row < 0) return 0;
  int freq = 0;
  const char* obs = code2obs(code, &freq);
  if (*obs == '\0') return 0;
  if (opt != nullptr) {
    for (const char* p = std::strchr(opt, '-'); p; p = std::strchr(p + 1, '-')) {
      char str[8] = "";
      if (std::sscanf(p, kPriorityRows[row].option, str) < 1 || str[0] != obs[0]) continue;
      return str[1] == obs[1] ? 15 : 0;
    }
  }
  const char* found = std::strchr(g_codepris[row][freq - 1], obs[1]);
  return found ? 14 - static_cast<int>(found - g_codepris[row][freq - 1]) : 0;
}

}  // namespace qz::gnss
