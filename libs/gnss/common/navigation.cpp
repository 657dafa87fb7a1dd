#include "libs/gnss/common/navigation.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "libs/gnss/common/trace.h"

namespace qz::gnss {

double satwavelen(int sat, int frq, const nav_t* nav) {
  constexpr double kGlo1 = 1.60200e9, kGlo1Step = 0.56250e6;
  constexpr double kGlo2 = 1.24600e9, kGlo2Step = 0.43750e6;
  constexpr double kGlo3 = 1.202025e9;
  constexpr double kBds[] = {1.561098e9, 1.20714e9, 1.26852e9, 1.26852e9, 1.20714e9};
  constexpr double kOthers[] = {1.57542e9, 1.22760e9, 1.17645e9, 1.27875e9, 1.20714e9, 1.191795e9};
  const int sys = satsys(sat, nullptr);
  if (sys == SYS_GLO) {
    if (frq < 0 || frq > 2 || nav == nullptr || nav->geph == nullptr) return 0.0;
    for (int i = 0; i < nav->ng; ++i) {
      if (nav->geph[i].sat != sat) continue;
      const int k = nav->geph[i].frq;
      if (frq == 0) return CLIGHT / (kGlo1 + kGlo1Step * k);
      if (frq == 1) return CLIGHT / (kGlo2 + kGlo2Step * k);
      return CLIGHT / kGlo3;
    }
    return 0.0;
  }
  if (sys == SYS_CMP) return frq >= 0 && frq < 5 ? CLIGHT / kBds[frq] : 0.0;
  if (sys == SYS_NONE) return 0.0;
  return frq >= 0 && frq < 6 ? CLIGHT / kOthers[frq] : 0.0;
}

int cmpeph(const eph_t& a, const eph_t& b) {
  if (a.ttr.time != b.ttr.time) return a.ttr.time < b.ttr.time ? -1 : 1;
  if (a.toe.time != b.toe.time) return a.toe.time < b.toe.time ? -1 : 1;
  return a.sat - b.sat;
}

int cmpgeph(const geph_t& a, const geph_t& b) {
  if (a.tof.time != b.tof.time) return a.tof.time < b.tof.time ? -1 : 1;
  if (a.toe.time != b.toe.time) return a.toe.time < b.toe.time ? -1 : 1;
  return a.sat - b.sat;
}

int cmpseph(const seph_t& a, const seph_t& b) {
  if (a.tof.time != b.tof.time) return a.tof.time < b.tof.time ? -1 : 1;
  if (a.t0.time != b.t0.time) return a.t0.time < b.t0.time ? -1 : 1;
  return a.sat - b.sat;
}

namespace {

// Sorts, keeps an entry that differs from the last kept one, and shrinks the array.
template <typename T, typename Compare, typename Same>
void unique_sorted(T*& data, int& n, int& nmax, Compare compare, Same same, const char* failed) {
  if (n <= 0) return;
  std::stable_sort(data, data + n, [&](const T& a, const T& b) { return compare(a, b) < 0; });
  int kept = 0;
  for (int i = 0; i < n; ++i) {
    if (kept == 0 || !same(data[i], data[kept - 1])) data[kept++] = data[i];
  }
  T* shrunk = static_cast<T*>(std::realloc(data, sizeof(T) * static_cast<std::size_t>(kept)));
  if (shrunk == nullptr) {
    trace(1, failed, kept);
    std::free(data);
    data = nullptr;
    n = nmax = 0;
    return;
  }
  data = shrunk;
  n = nmax = kept;
}

}  // namespace

void uniqeph(nav_t* nav) {
  trace(3, "uniqeph: n=%d\n", nav->n);
  unique_sorted(
      nav->eph, nav->n, nav->nmax, cmpeph,
      [](const eph_t& a, const eph_t& b) { return a.sat == b.sat && a.iode == b.iode; },
      "uniqeph malloc error n=%d\n");
  trace(4, "uniqeph: n=%d\n", nav->n);
}

void uniqgeph(nav_t* nav) {
  trace(3, "uniqgeph: ng=%d\n", nav->ng);
  unique_sorted(
      nav->geph, nav->ng, nav->ngmax, cmpgeph,
      [](const geph_t& a, const geph_t& b) {
        return a.sat == b.sat && a.toe.time == b.toe.time && a.svh == b.svh;
      },
      "uniqgeph malloc error ng=%d\n");
  trace(4, "uniqgeph: ng=%d\n", nav->ng);
}

void uniqseph(nav_t* nav) {
  trace(3, "uniqseph: ns=%d\n", nav->ns);
  unique_sorted(
      nav->seph, nav->ns, nav->nsmax, cmpseph,
      [](const seph_t& a, const seph_t& b) { return a.sat == b.sat && a.t0.time == b.t0.time; },
      "uniqseph malloc error ns=%d\n");
  trace(4, "uniqseph: ns=%d\n", nav->ns);
}

void uniqnav(nav_t* nav) {
  trace(3, "uniqnav: neph=%d ngeph=%d nseph=%d\n", nav->n, nav->ng, nav->ns);
  uniqeph(nav);
  uniqgeph(nav);
  uniqseph(nav);
  for (int s = 1; s <= MAXSAT; ++s) {
    for (int f = 0; f < NFREQ; ++f) nav->lam[s - 1][f] = satwavelen(s, f, nav);
  }
}

namespace {

template <typename T>
void release(T*& data, int& n, int& nmax) {
  std::free(data);
  data = nullptr;
  n = nmax = 0;
}

}  // namespace

void freenav(nav_t* nav, int opt) {
  if (opt & 0x01) release(nav->eph, nav->n, nav->nmax);
  if (opt & 0x02) release(nav->geph, nav->ng, nav->ngmax);
  if (opt & 0x04) release(nav->seph, nav->ns, nav->nsmax);
  if (opt & 0x08) release(nav->peph, nav->ne, nav->nemax);
  if (opt & 0x10) release(nav->pclk, nav->nc, nav->ncmax);
  if (opt & 0x20) release(nav->alm, nav->na, nav->namax);
  if (opt & 0x40) {
    for (int i = 0; nav->tec && i < nav->nt; ++i) {  // each grid owns its values
      std::free(nav->tec[i].data);
      std::free(nav->tec[i].rms);
    }
    release(nav->tec, nav->nt, nav->ntmax);
  }
}

int savenav(const char* file, const nav_t* nav) {
  trace(3, "savenav: file=%s\n", file);
  std::FILE* fp = std::fopen(file, "w");
  if (fp == nullptr) return 0;
  const int slots = nav->eph ? std::min(nav->n, MAXSAT) : 0;
  for (int s = 0; s < slots; ++s) {
    const eph_t& e = nav->eph[s];
    if (e.ttr.time == 0) continue;
    char id[32];
    satno2id(e.sat, id, sizeof id);
    std::fprintf(fp,
                 "%s,%d,%d,%d,%d,%d,%d,%d,%.14E,%.14E,%.14E,%.14E,%.14E,%.14E,%.14E,%.14E,%.14E,"
                 "%.14E,%.14E,%.14E,%.14E,%.14E,%.14E,%.14E,%.14E,%.14E,%.14E,%.14E,%.14E,%d,%d\n",
                 id, e.iode, e.iodc, e.sva, e.svh, static_cast<int>(e.toe.time),
                 static_cast<int>(e.toc.time), static_cast<int>(e.ttr.time), e.A, e.e, e.i0, e.OMG0,
                 e.omg, e.M0, e.deln, e.OMGd, e.idot, e.crc, e.crs, e.cuc, e.cus, e.cic, e.cis,
                 e.toes, e.fit, e.f0, e.f1, e.f2, e.tgd[0], e.code, e.flag);
  }
  const double* ion = nav->ion_gps;
  const double* utc = nav->utc_gps;
  std::fprintf(fp,
               "IONUTC,%.14E,%.14E,%.14E,%.14E,%.14E,%.14E,%.14E,%.14E,%.14E,%.14E,%.14E,%.14E,%d",
               ion[0], ion[1], ion[2], ion[3], ion[4], ion[5], ion[6], ion[7], utc[0], utc[1],
               utc[2], utc[3], nav->leaps);
  const bool written = std::ferror(fp) == 0;
  return std::fclose(fp) == 0 && written ? 1 : 0;
}

int readnav(const char* file, nav_t* nav) {
  trace(3, "loadnav: file=%s\n", file);
  std::FILE* fp = std::fopen(file, "r");
  if (fp == nullptr) return 0;
  char line[4096];
  while (std::fgets(line, sizeof line, fp)) {
    if (std::strncmp(line, "IONUTC", 6) == 0) {
      std::memset(nav->ion_gps, 0, sizeof nav->ion_gps);
      std::memset(nav->utc_gps, 0, sizeof nav->utc_gps);
      nav->leaps = 0;
      double* ion = nav->ion_gps;
      double* utc = nav->utc_gps;
      std::sscanf(line, "IONUTC,%lf,%lf,%lf,%lf,%lf,%lf,%lf,%lf,%lf,%lf,%lf,%lf,%d", ion, ion + 1,
                  ion + 2, ion + 3, ion + 4, ion + 5, ion + 6, ion + 7, utc, utc + 1, utc + 2,
                  utc + 3, &nav->leaps);
      continue;
    }
    char* comma = std::strchr(line, ',');
    if (comma == nullptr) continue;
    *comma = '\0';
    const int sat = satid2no(line);
    if (sat <= 0 || nav->eph == nullptr || sat > nav->n) continue;
    eph_t& e = nav->eph[sat - 1];
    e = eph_t{};
    e.sat = sat;
    long toe = 0, toc = 0, ttr = 0;
    std::sscanf(comma + 1,
                "%d,%d,%d,%d,%ld,%ld,%ld,%lf,%lf,%lf,%lf,%lf,%lf,%lf,%lf,%lf,%lf,%lf,%lf,%lf,%lf,"
                "%lf,%lf,%lf,%lf,%lf,%lf,%lf,%d,%d",
                &e.iode, &e.iodc, &e.sva, &e.svh, &toe, &toc, &ttr, &e.A, &e.e, &e.i0, &e.OMG0,
                &e.omg, &e.M0, &e.deln, &e.OMGd, &e.idot, &e.crc, &e.crs, &e.cuc, &e.cus, &e.cic,
                &e.cis, &e.toes, &e.fit, &e.f0, &e.f1, &e.f2, &e.tgd[0], &e.code, &e.flag);
    e.toe.time = toe;
    e.toc.time = toc;
    e.ttr.time = ttr;
  }
  std::fclose(fp);
  return 1;
}

}  // namespace qz::gnss
