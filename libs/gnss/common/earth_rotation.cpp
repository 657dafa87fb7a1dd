/*
 * Loads earth rotation entries from text into a growing array and evaluates them at a given time.
 * readerp converts each accepted line to radians and seconds and appends it, so several files can
 * be read into one list. geterp then searches that list by bisection, which requires the dates to
 * ascend across everything loaded.
 */
#include "libs/gnss/common/earth_rotation.h"

#include <climits>
#include <cstdio>
#include <cstdlib>

#include "libs/gnss/common/text_lines.h"
#include "libs/gnss/common/trace.h"

namespace qz::gnss {
namespace {

constexpr int kLineSize = 256;
constexpr int kFirstCapacity = 128;
constexpr int kColumns = 14;
constexpr double kMicroArcsec = 1e-6 * AS2R;
constexpr double kTenthMicrosecond = 1e-7;
constexpr double kMjdJ2000 = 51544.5;

// Capacity starts at 128 and doubles. On failure the entire list is freed, including entries of
// earlier files, and left empty so that it can be filled again.
bool append(erp_t* erp, const erpd_t& entry) {
  if (erp->nmax <= erp->n) {
    const int nmax = erp->nmax <= 0 ? kFirstCapacity : erp->nmax > INT_MAX / 2 ? -1 : erp->nmax * 2;
    auto* grown = nmax < 0 ? nullptr
                           : static_cast<erpd_t*>(std::realloc(
                                 erp->data, sizeof(erpd_t) * static_cast<std::size_t>(nmax)));
    if (grown == nullptr) {
      std::free(erp->data);
      erp->data = nullptr;
      erp->n = erp->nmax = 0;
      return false;
    }
    erp->data = grown;
    erp->nmax = nmax;
  }
  erp->data[erp->n++] = entry;
  return true;
}

// The values of one entry carried `day` days from its epoch by its rates.
void extrapolate(const erpd_t& e, double day, double* erpv) {
  erpv[0] = e.xp + e.xpr * day;
  erpv[1] = e.yp + e.ypr * day;
  // LOD is the excess length of the day, so UT1-UTC falls by it daily. Before the first entry day
  // is negative and the difference grows instead.
  erpv[2] = e.ut1_utc - e.lod * day;
  erpv[3] = e.lod;
}

}  // namespace

int readerp(const char* file, erp_t* erp) {
  trace(3, "readerp: file=%s\n", file);
  std::FILE* fp = std::fopen(file, "r");
  if (fp == nullptr) {
    trace(2, "erp file open error: file=%s\n", file);
    return 0;
  }
  // A column that a line does not reach keeps the value of the line before.
  double v[kColumns] = {};
  char line[kLineSize];
  while (read_line(fp, line, sizeof line)) {
    // Headers and blank lines yield fewer than five numbers, or EOF, and are skipped. An accepted
    // line sets the first five columns afresh, so carried-over values can only be in later ones.
    if (std::sscanf(line, "%lf %lf %lf %lf %lf %lf %lf %lf %lf %lf %lf %lf %lf %lf", v, v + 1,
                    v + 2, v + 3, v + 4, v + 5, v + 6, v + 7, v + 8, v + 9, v + 10, v + 11, v + 12,
                    v + 13) < 5) {
      continue;
    }
    erpd_t entry{};
    entry.mjd = v[0];
    // The file counts the pole in 1e-6 arcsec: 150000 is 0.15 arcsec, or about 7.27e-7 rad.
    entry.xp = v[1] * kMicroArcsec;
    entry.yp = v[2] * kMicroArcsec;
    entry.ut1_utc = v[3] * kTenthMicrosecond;
    entry.lod = v[4] * kTenthMicrosecond;
    entry.xpr = v[12] * kMicroArcsec;
    entry.ypr = v[13] * kMicroArcsec;
    if (!append(erp, entry)) {
      std::fclose(fp);
      return 0;
    }
  }
  std::fclose(fp);
  return 1;
}

int geterp(const erp_t* erp, split_time_t time, double* erpv) {
  trace(4, "geterp:\n");
  if (erp->n <= 0 || erp->data == nullptr) return 0;
  const double ep2000[] = {2000, 1, 1, 12, 0, 0};
  const double mjd = kMjdJ2000 + timediff(gpst2utc(time), epoch2time(ep2000)) / 86400.0;
  const erpd_t& first = erp->data[0];
  const erpd_t& last = erp->data[erp->n - 1];
  if (mjd <= first.mjd) {
    extrapolate(first, mjd - first.mjd, erpv);
    return 1;
  }
  if (mjd >= last.mjd) {
    extrapolate(last, mjd - last.mjd, erpv);
    return 1;
  }
  // The tests above guarantee at least two entries here, with data[j].mjd <= mjd < data[k].mjd,
  // and each halving keeps that. For dates 59000 to 59003 and mjd 59001.25, j goes to 1, then k to
  // 2, and w is 0.25.
  int j = 0, k = erp->n - 1;
  while (j < k - 1) {
    const int i = (j + k) / 2;
    if (mjd < erp->data[i].mjd) {
      k = i;
    } else {
      j = i;
    }
  }
  const erpd_t& a = erp->data[j];
  const erpd_t& b = erp->data[j + 1];
  const double w = a.mjd == b.mjd ? 0.5 : (mjd - a.mjd) / (b.mjd - a.mjd);
  erpv[0] = (1.0 - w) * a.xp + w * b.xp;
  erpv[1] = (1.0 - w) * a.yp + w * b.yp;
  erpv[2] = (1.0 - w) * a.ut1_utc + w * b.ut1_utc;
  erpv[3] = (1.0 - w) * a.lod + w * b.lod;
  return 1;
}

}  // namespace qz::gnss
