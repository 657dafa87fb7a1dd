// Processing and solution output options with their defaults, and the names of the receiver and
// stream formats.
#pragma once

#include "libs/gnss/common/basics.h"
#include "libs/gnss/common/records.h"

namespace qz::gnss {

// Extended error model per constellation group.
struct exterr_t {
  int ena[4];
  double cerr[4][10];  // code errors, m
  double perr[4][10];  // phase errors, m
  double gpsglob[5];   // GPS-GLONASS time offsets, m
  double gloicb[5];    // GLONASS inter-channel biases, m/fcn
};

struct gnss_proc_opts_t {
  int mode, soltype, nf, navsys;
  double elmin;  // rad
  snrmask_t snrmask;
  int sateph, modear, glomodear, maxout, minlock, minfix, ionoopt, tropopt, dynamics, tidecorr;
  int niter, codesmooth, intpref, sbascorr, sbassatsel, rovpos, refpos;
  double eratio[NFREQ];  // code / phase error ratios
  double err[5];         // measurement error factors
  double std[3];         // initial bias, ionosphere and troposphere deviations
  double prn[5];         // process noises
  double sclkstab;       // satellite clock stability, s/s
  double thresar[4];     // ambiguity validation
  double elmaskar, elmaskhold, thresslip, maxtdiff, maxinno, maxgdop;
  double baseline[2];
  double ru[3], rb[3];  // rover and base positions
  char anttype[2][64];
  double antdel[2][3];
  pcv_t pcvr[2];
  unsigned char exsats[MAXSAT];  // 1 exclude, 2 include, else by health
  char rnxopt[2][256];
  int posopt[6];
  int syncsol;
  double odisp[2][6 * 11];  // ocean loading per station
  exterr_t exterr;
};

struct gnss_out_opts_t {
  int posf, times, timef, timeu, degf, outhead, outopt, datum, height, geoid, solstatic, sstat;
  int trace;
  double nmeaintv[2];  // s
  char sep[64];
  char prog[64];
};

// GPS only, two frequencies, 15 degrees elevation mask, broadcast ionosphere and troposphere.
const gnss_proc_opts_t& gnss_proc_opts_default();
// Calendar time with three decimals, header and options written, a blank as separator.
const gnss_out_opts_t& gnss_out_opts_default();

// The receiver and stream format names in their order, ending with an absent entry.
inline constexpr const char* gnss_format_names[] = {
    "RTCM 2",  "RTCM 3", "NovAtel OEM6", "NovAtel OEM3", "u-blox",    "Superstar II", "Hemisphere",
    "SkyTraq", "GW10",   "Javad",        "NVS BINR",     "BINEX",     "LEX Receiver", "SiRF",
    "RINEX",   "SP3",    "RINEX CLK",    "SBAS",         "NMEA 0183", nullptr};

}  // namespace qz::gnss
