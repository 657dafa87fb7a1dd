/*
 * Resets an epoch fully or between samples, and splits packed NMEA numbers into time and radians.
 */
#include "libs/inclino/input/epoch.h"

#include <cmath>

#include "libs/inclino/input/units.h"

namespace qz::inclino {

void CLCData::Init() { *this = {.hms = hms}; }

void CLCData::Rest() {
  status = 0;
  acc.setZero();
  gyro.setZero();
  bgnss = bflag = false;
}

double CLCData::getHMS(double hhmmss) {
  // 123519.5 gives 12, 35 and 19.5; the date fields become 0.
  hms = {0,
         0,
         0,
         std::trunc(hhmmss / 10000),
         std::trunc(std::fmod(hhmmss, 10000) / 100),
         std::fmod(hhmmss, 100)};
  return hms[5];
}

void CLCData::getPOS_rad(double lat_ddmm, double lon_dddmm, double hgt) {
  const auto radians = [](double v) {
    // 4807.5 is 48 degrees and 7.5 minutes, or 48.125 degrees.
    return (std::trunc(v / 100) + std::fmod(v, 100) / 60) * kDegree;
  };
  pos = {radians(lat_ddmm), radians(lon_dddmm), hgt};
}

}  // namespace qz::inclino
