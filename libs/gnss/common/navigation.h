// Broadcast ephemerides, the navigation text file and the carrier wavelengths they give.
#pragma once

#include "libs/gnss/common/basics.h"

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

// The navigation data that the ephemeris file and the wavelengths use: ephemerides with their
// counts and capacities, GPS ionosphere and UTC parameters, leap seconds and wavelengths.
struct nav_t {
  int n, nmax;    // eph
  int ng, ngmax;  // geph
  eph_t* eph;
  geph_t* geph;
  double utc_gps[4];
  double ion_gps[8];
  int leaps;
  double lam[MAXSAT][NFREQ];
};

// Sort orders: by transmission (or frame) time, then the ephemeris time, then the satellite.
int cmpeph(const eph_t& a, const eph_t& b);
int cmpgeph(const geph_t& a, const geph_t& b);
// Sort the ephemerides and drop the repeats (same satellite and issue; for GLONASS same
// satellite, epoch and health next to each other); the arrays shrink to what is kept.
void uniqeph(nav_t* nav);
void uniqgeph(nav_t* nav);
// Both, then the wavelengths of every satellite and slot.
void uniqnav(nav_t* nav);
// Releases the ephemerides (bit 0x01) and the GLONASS ephemerides (0x02).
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
