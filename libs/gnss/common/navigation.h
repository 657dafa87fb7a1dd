// Navigation data: ephemerides and almanacs, their sorting and release, the navigation text file
// and the carrier wavelengths they give.
#pragma once

#include "libs/gnss/common/basics.h"
#include "libs/gnss/common/corrections.h"
#include "libs/gnss/common/earth_rotation.h"
#include "libs/gnss/common/records.h"

namespace qz::gnss {

// Broadcast Keplerian ephemeris (GPS, Galileo, QZSS, BeiDou).
struct eph_t {
  int sat, iode, iodc, sva, svh, week, code, flag;
  split_time_t toe, toc, ttr;
  double A, e, i0, OMG0, omg, M0, deln, OMGd, idot, sqrtA;
  double crc, crs, cuc, cus, cic, cis;
  double toes, tocs, fit, f0, f1, f2;
  double tgd[4];
};

// GLONASS ephemeris; frq is the frequency channel number.
struct geph_t {
  int sat, iode, frq, svh, sva, age;
  split_time_t toe, tof;
  double pos[3], vel[3], acc[3];
  double taun, gamn, dtaun;
  int leaps;
};

// SBAS ephemeris.
struct seph_t {
  int sat;
  split_time_t t0, tof;
  int sva, svh;
  double pos[3], vel[3], acc[3];  // ECEF m, m/s, m/s2
  double af0, af1;                // s, s/s
};

// One epoch of precise ephemerides: position and clock per satellite, with standard deviations.
struct peph_t {
  split_time_t time;
  int index;
  double pos[MAXSAT][4];  // m, m, m, s
  float std[MAXSAT][4];
};

// One epoch of precise clocks.
struct pclk_t {
  split_time_t time;
  int index;
  double clk[MAXSAT][1];  // s
  float std[MAXSAT][1];
};

struct alm_t {
  int sat, svh, svconf, week;
  split_time_t toa;
  double A, e, i0, OMG0, omg, M0, OMGd;
  double toas, f0, f1;
};

inline constexpr int MAXGLOFCN = 25;  // GLONASS frequency channel slots

// Navigation data: each list with its count and capacity, the UTC and ionosphere parameters per
// constellation, leap seconds, wavelengths per satellite and slot, biases, satellite antennas and
// corrections. The lists are allocated with malloc and released with freenav.
struct nav_t {
  int n, nmax;    // eph
  int ng, ngmax;  // geph
  int ns, nsmax;  // seph
  int ne, nemax;  // peph
  int nc, ncmax;  // pclk
  int na, namax;  // alm
  int nt, ntmax;  // tec
  int nn, nnmax;  // stec
  eph_t* eph;
  geph_t* geph;
  seph_t* seph;
  peph_t* peph;
  pclk_t* pclk;
  alm_t* alm;
  tec_t* tec;
  stec_t* stec;
  erp_t erp;
  double utc_gps[4], utc_glo[4], utc_gal[4], utc_qzs[4], utc_cmp[4], utc_sbs[4];
  double ion_gps[8], ion_gal[4], ion_qzs[8], ion_cmp[8];
  int leaps;
  double lam[MAXSAT][NFREQ];
  double cbias[MAXSAT][3];  // P1-P2, P1-C1, P2-C2, m
  double wlbias[MAXSAT];
  double glo_cpbias[4];
  char glo_fcn[MAXGLOFCN];
  pcv_t pcvs[MAXSAT];
  sbssat_t sbssat;
  sbsion_t sbsion[MAXBAND + 1];
  dgps_t dgps[MAXSAT];
  ssr_t ssr[MAXSAT];
  lexeph_t lexeph[MAXSAT];
  lexion_t lexion;
};

// Sort orders: by transmission (or frame) time, then the ephemeris time, then the satellite.
int cmpeph(const eph_t& a, const eph_t& b);
int cmpgeph(const geph_t& a, const geph_t& b);
int cmpseph(const seph_t& a, const seph_t& b);
// Sort the ephemerides and drop the repeats next to each other (same satellite and issue; for
// GLONASS same satellite, epoch and health; for SBAS same satellite and epoch); the arrays shrink
// to what is kept. When memory runs out the list is released.
void uniqeph(nav_t* nav);
void uniqgeph(nav_t* nav);
void uniqseph(nav_t* nav);
// All three, then the wavelengths of every satellite and slot.
void uniqnav(nav_t* nav);
// Releases the lists whose bits are set: 0x01 eph, 0x02 geph, 0x04 seph, 0x08 peph, 0x10 pclk,
// 0x20 alm, 0x40 tec. The others are left as they are.
void freenav(nav_t* nav, int opt);

// The carrier wavelength of a satellite's frequency slot in metres; 0 where none is defined (a
// GLONASS satellite needs an ephemeris for its channel number).
double satwavelen(int sat, int frq, const nav_t* nav);

// One line per ephemeris slot with a transmission time, then the ionosphere and UTC line. 1, or
// 0 when the file cannot be made.
int savenav(const char* file, const nav_t* nav);
// Reads such a file into nav.eph, whose entry number - 1 holds each satellite; lines of
// satellites beyond nav.n are skipped. 1 once the file is open.
int readnav(const char* file, nav_t* nav);

}  // namespace qz::gnss
