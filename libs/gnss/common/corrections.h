// Correction records: ionosphere grids and slant delays, SBAS messages and corrections, DGPS and
// SSR corrections, and the LEX message, ephemeris and ionosphere.
#pragma once

#include <cstdint>

#include "libs/gnss/common/basics.h"

namespace qz::gnss {

inline constexpr int MAXBAND = 10;   // SBAS ionosphere bands
inline constexpr int MAXNIGP = 201;  // grid points per band
inline constexpr int SBS_MSG_BYTES = 29;
inline constexpr int LEX_MSG_BYTES = 212;

// A TEC grid: counts of latitudes, longitudes and heights with their {first, last, step}.
struct tec_t {
  split_time_t time;
  int ndata[3];
  double rb;  // earth radius, km
  double lats[3], lons[3], hgts[3];
  double* data;
  float* rms;
};

// One satellite's slant ionosphere delay.
struct stecd_t {
  split_time_t time;
  std::uint8_t sat, slip;
  float iono, rate, rms;  // m, m/s, m
};

// Slant delays at one grid point; index per satellite into data.
struct stec_t {
  double pos[2];  // latitude, longitude, degrees
  int index[MAXSAT];
  int n, nmax;
  stecd_t* data;
};

struct sbsmsg_t {
  int week, tow, prn;
  std::uint8_t msg[SBS_MSG_BYTES];
};

// SBAS fast correction.
struct sbsfcorr_t {
  split_time_t t0;
  double prc, rrc, dt;  // m, m/s, s
  int iodf;
  short udre, ai;
};

// SBAS long-term correction.
struct sbslcorr_t {
  split_time_t t0;
  int iode;
  double dpos[3], dvel[3];  // m, m/s
  double daf0, daf1;        // s, s/s
};

struct sbssatp_t {
  int sat;
  sbsfcorr_t fcorr;
  sbslcorr_t lcorr;
};

struct sbssat_t {
  int iodp, nsat, tlat;
  sbssatp_t sat[MAXSAT];
};

// One SBAS ionosphere grid point.
struct sbsigp_t {
  split_time_t t0;
  short lat, lon;  // degrees
  short give;
  float delay;  // m
};

struct sbsion_t {
  int iodi, nigp;
  sbsigp_t igp[MAXNIGP];
};

struct dgps_t {
  split_time_t t0;
  double prc, rrc;  // m, m/s
  int iod;
  double udre;
};

// State-space correction: per kind (orbit, clock, high-rate clock, URA, bias) its epoch, update
// interval and issue.
struct ssr_t {
  split_time_t t0[5];
  double udi[5];
  int iod[5];
  int iode, ura, refd;
  double deph[3], ddeph[3];  // radial, along, cross: m, m/s
  double dclk[3];            // c0, c1, c2: m, m/s, m/s2
  double hrclk;              // m
  float cbias[MAXCODE + 1];  // m, per observation code
  std::uint8_t update;
};

struct lexmsg_t {
  int prn, type, alert;
  std::uint8_t stat, snr;
  unsigned ttt;
  std::uint8_t msg[LEX_MSG_BYTES];
};

struct lexeph_t {
  split_time_t toe, tof;
  int sat;
  std::uint8_t health, ura;
  double pos[3], vel[3], acc[3], jerk[3];
  double af0, af1, tgd;
  double isc[8];
};

struct lexion_t {
  split_time_t t0;
  double tspan;
  double pos0[2];  // latitude, longitude, rad
  double coef[3][2];
};

}  // namespace qz::gnss
