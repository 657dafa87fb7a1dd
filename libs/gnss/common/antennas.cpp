/*
 * Reads antenna phase centre tables in the ANTEX or NGS layout and looks up entries in them.
 * readpcv chooses a reader by file extension; the reader gathers one antenna at a time in a local
 * pcv_t and appends a copy through addpcv, with lengths converted from millimetres to metres by
 * decodef. searchpcv then scans the table from the front and returns a pointer into it, which is
 * good only until addpcv next grows the array. The caller's pcvs_t must start out zeroed or hold
 * an array from malloc, since it goes straight to realloc.
 */
#include "libs/gnss/common/antennas.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "libs/gnss/common/text_lines.h"
#include "libs/gnss/common/trace.h"

namespace qz::gnss {
namespace {

constexpr int kLineSize = 256;
constexpr int kGrowBy = 256;
// One value per 5 degrees from 0 to 90, which makes 19.
constexpr int kPoints = 19;
constexpr std::size_t kLabelColumn = 60;
constexpr std::size_t kFieldWidth = 20;
constexpr int kFrequencies[] = {1, 2, 5, 6, 7, 8};  // the first five are slots 0..4

// The length is tested first, so the search never starts beyond the end of a short line.
bool has_label(const char* line, const char* label) {
  return std::strlen(line) > kLabelColumn && std::strstr(line + kLabelColumn, label) != nullptr;
}

// Columns from..from+n-1 of a line, fewer where it is shorter.
void copy_columns(const char* line, std::size_t from, std::size_t n, char* out) {
  const std::size_t len = std::strlen(line);
  const std::size_t take = from < len ? std::min(n, len - from) : 0;
  std::memcpy(out, line + std::min(from, len), take);
  // The terminator comes on top of the n columns, so `out` needs n + 1 bytes.
  out[take] = '\0';
}

// Both ends are included, and columns past the end of the line count as blank.
bool blank_columns(const char* line, std::size_t from, std::size_t to) {
  const std::size_t len = std::strlen(line);
  for (std::size_t i = from; i <= to; ++i) {
    if (i < len && line[i] != ' ') return false;
  }
  return true;
}

// One line of an ANTEX antenna block, already known to be inside one.
void antex_line(const char* line, pcv_t* pcv, int* slot) {
  if (has_label(line, "TYPE / SERIAL NO")) {
    copy_columns(line, 0, kFieldWidth, pcv->type);
    copy_columns(line, kFieldWidth, kFieldWidth, pcv->code);
    // A satellite code such as "G01" fills columns 20 to 22 and leaves these blank. A longer
    // serial number belongs to a receiver antenna, whose sat stays 0.
    if (blank_columns(line, 23, 30)) pcv->sat = satid2no(pcv->code);
  } else if (has_label(line, "VALID FROM")) {
    str2time(line, 0, 43, &pcv->ts);
  } else if (has_label(line, "VALID UNTIL")) {
    str2time(line, 0, 43, &pcv->te);
  } else if (has_label(line, "START OF FREQUENCY")) {
    int f = 0;
    // Reading from column 4 skips the system letter, so "G01" and "R01" both give 1 and share a
    // slot.
    if (std::strlen(line) > 4 && std::sscanf(line + 4, "%d", &f) == 1) {
      // slot is the index plus one, with 0 meaning outside a known frequency. The loop needs NFREQ
      // to be no larger than the six entries of kFrequencies.
      for (int i = 0; i < NFREQ; ++i) {
        if (kFrequencies[i] == f) *slot = i + 1;
      }
    }
  } else if (has_label(line, "END OF FREQUENCY")) {
    *slot = 0;
  } else if (has_label(line, "NORTH / EAST / UP")) {
    double neu[3];
    if (*slot < 1 || *slot > NFREQ || decodef(line, 3, neu) < 3) return;
    double* off = pcv->off[*slot - 1];
    const bool satellite = pcv->sat != 0;
    // The file gives north before east for a receiver, and the table stores east, north, up, so
    // the first two are swapped. Satellite offsets keep their order. This relies on the type line,
    // which sets sat, coming earlier in the block.
    off[0] = satellite ? neu[0] : neu[1];
    off[1] = satellite ? neu[1] : neu[0];
    off[2] = neu[2];
  } else if (std::strstr(line, "NOAZI")) {
    if (*slot < 1 || *slot > NFREQ || std::strlen(line) < 8) return;
    double* var = pcv->var[*slot - 1];
    int got = decodef(line + 8, kPoints, var);
    if (got <= 0) return;
    // A row that ends early repeats its last value up to the 19th point, so higher angles don't
    // drop to zero.
    for (; got < kPoints; ++got) var[got] = var[got - 1];
  }
}

}  // namespace

// Sets all n outputs to 0 and then reads until n numbers are found or something is not a number.
// The return value is the count read, so callers can tell a short line from real zeros; "1.5 x"
// with n = 3 gives 0.0015, 0, 0 and returns 1.
int decodef(const char* text, int n, double* v) {
  for (int i = 0; i < n; ++i) v[i] = 0.0;
  int count = 0;
  for (const char* p = text; count < n;) {
    while (*p == ' ' || *p == '\t') ++p;
    char* end = nullptr;
    const double value = std::strtod(p, &end);
    if (end == p) break;
    v[count++] = value * 1e-3;
    p = end;
  }
  return count;
}

void addpcv(const pcv_t* pcv, pcvs_t* pcvs) {
  if (pcvs->nmax <= pcvs->n) {
    // Growing past INT_MAX would overflow, so that case is turned into the same failure as a
    // refused allocation.
    const int nmax = pcvs->nmax > INT_MAX - kGrowBy ? -1 : pcvs->nmax + kGrowBy;
    auto* grown = nmax < 0 ? nullptr
                           : static_cast<pcv_t*>(std::realloc(
                                 pcvs->pcv, sizeof(pcv_t) * static_cast<std::size_t>(nmax)));
    if (grown == nullptr) {
      trace(1, "addpcv: memory allocation error\n");
      // A failed realloc leaves the old block allocated, so it is freed here. The table ends up
      // empty but consistent, and earlier entries are gone.
      std::free(pcvs->pcv);
      pcvs->pcv = nullptr;
      pcvs->n = pcvs->nmax = 0;
      return;
    }
    pcvs->pcv = grown;
    pcvs->nmax = nmax;
  }
  pcvs->pcv[pcvs->n++] = *pcv;
}

// Returns 0 only when the file cannot be opened; a file without any antenna still returns 1.
int readantex(const char* file, pcvs_t* pcvs) {
  trace(3, "readantex: file=%s\n", file);
  std::FILE* fp = std::fopen(file, "r");
  if (fp == nullptr) {
    trace(2, "antex pcv file open error: %s\n", file);
    return 0;
  }
  pcv_t pcv{};
  bool inside = false;
  int slot = 0;
  char line[kLineSize];
  while (read_line(fp, line, sizeof line)) {
    if (std::strlen(line) < kLabelColumn || std::strstr(line + kLabelColumn, "COMMENT")) continue;
    if (has_label(line, "START OF ANTENNA")) {
      // Starts from zeros, so fields absent from this block don't keep the previous antenna's
      // values.
      pcv = pcv_t{};
      inside = true;
    } else if (has_label(line, "END OF ANTENNA")) {
      addpcv(&pcv, pcvs);
      inside = false;
    } else if (inside) {
      antex_line(line, &pcv, &slot);
    }
  }
  std::fclose(fp);
  return 1;
}

int readngspcv(const char* file, pcvs_t* pcvs) {
  std::FILE* fp = std::fopen(file, "r");
  if (fp == nullptr) {
    trace(2, "ngs pcv file open error: %s\n", file);
    return 0;
  }
  pcv_t pcv{};
  int n = 0;
  char line[kLineSize];
  while (read_line(fp, line, sizeof line)) {
    if (std::strlen(line) >= 62 && line[61] == '|') continue;
    if (line[0] != ' ') n = 0;
    double neu[3];
    switch (++n) {
      case 1:
        pcv = pcv_t{};
        copy_columns(line, 0, 61, pcv.type);
        break;
      case 2:
      case 5:
        if (decodef(line, 3, neu) == 3) {
          double* off = pcv.off[n == 2 ? 0 : 1];
          off[0] = neu[1];
          off[1] = neu[0];
          off[2] = neu[2];
        }
        break;
      case 3:
      case 6:
        decodef(line, 10, pcv.var[n == 3 ? 0 : 1]);
        break;
      case 4:
      case 7:
        // The ten values of the line before fill points 0 to 9, and these nine fill 10 to 18.
        decodef(line, 9, pcv.var[n == 4 ? 0 : 1] + 10);
        // The antenna is stored on its seventh line, so a block cut short is dropped.
        if (n == 7) addpcv(&pcv, pcvs);
        break;
      default:
        break;
    }
  }
  std::fclose(fp);
  return 1;
}

int readpcv(const char* file, pcvs_t* pcvs) {
  trace(3, "readpcv: file=%s\n", file);
  const char* dot = std::strrchr(file, '.');
  // Only these two spellings select ANTEX; any other name, or one without a dot, is read as NGS.
  const bool antex = dot && (std::strcmp(dot, ".atx") == 0 || std::strcmp(dot, ".ATX") == 0);
  const int stat = antex ? readantex(file, pcvs) : readngspcv(file, pcvs);
  for (int i = 0; i < pcvs->n; ++i) {
    const pcv_t& p = pcvs->pcv[i];
    trace(4, "sat=%2d type=%20s code=%s off=%8.4f %8.4f %8.4f  %8.4f %8.4f %8.4f\n", p.sat, p.type,
          p.code, p.off[0][0], p.off[0][1], p.off[0][2], p.off[1][0], p.off[1][1], p.off[1][2]);
  }
  return stat;
}

const pcv_t* searchpcv(int sat, const char* type, split_time_t time, const pcvs_t* pcvs) {
  trace(3, "searchpcv: sat=%2d type=%s\n", sat, type);
  if (sat) {
    for (int i = 0; i < pcvs->n; ++i) {
      const pcv_t& p = pcvs->pcv[i];
      if (p.sat != sat) continue;
      // A time of 0 leaves that end of the validity period open, and both limits themselves count
      // as valid.
      if (p.ts.time != 0 && timediff(p.ts, time) > 0.0) continue;
      if (p.te.time != 0 && timediff(p.te, time) < 0.0) continue;
      return &p;
    }
    return nullptr;
  }
  // Without a satellite number, at most two words of the type are used. For "ANT1 DOME" the first
  // pass wants both words anywhere in an entry's type; if none fits, the second takes the first
  // entry that begins with "ANT1", whatever its radome.
  std::vector<std::string> words;
  const std::string text(type, strnlen(type, 63));
  for (std::size_t at = 0; words.size() < 2;) {
    at = text.find_first_not_of(' ', at);
    if (at == std::string::npos) break;
    const std::size_t end = std::min(text.find(' ', at), text.size());
    words.push_back(text.substr(at, end - at));
    at = end;
  }
  if (words.empty()) return nullptr;
  for (int i = 0; i < pcvs->n; ++i) {
    const pcv_t& p = pcvs->pcv[i];
    bool all = true;
    for (const std::string& w : words) all = all && std::strstr(p.type, w.c_str()) != nullptr;
    if (all) return &p;
  }
  for (int i = 0; i < pcvs->n; ++i) {
    const pcv_t& p = pcvs->pcv[i];
    if (std::strncmp(p.type, words[0].c_str(), words[0].size()) != 0) continue;
    trace(2, "pcv without radome is used type=%s\n", type);
    return &p;
  }
  return nullptr;
}

}  // namespace qz::gnss
