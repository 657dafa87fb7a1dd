/*
 * Turns recorded text lines into the caller's record or an epoch, steps a small counter kept on
 * disk, and derives a two-axis magnetometer calibration from collected extremes. Both line
 * decoders split the fields into a zero-filled array, so a missing field reads as 0. The epoch
 * decoder also remembers the last accepted position per line variant. The calibration must collect
 * in mode 1 before mode 0 finishes it, as both work on the same state.
 */
#include "libs/inclino/tilt/replay.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "libs/inclino/input/units.h"

namespace qz::inclino {
namespace {

constexpr std::size_t kWorkLength = 1023;
constexpr std::size_t kMinLine = 18;
constexpr int kGnssValues = 18;

}  // namespace

int Str2Array(const char* text, const char* delims, std::span<double, 30> out) {
  std::string work(text, strnlen(text, kWorkLength));
  int count = 0;
  std::size_t at = 0;
  while (count < int(out.size())) {
    at = work.find_first_not_of(delims, at);
    if (at == std::string::npos) break;
    const std::size_t end = work.find_first_of(delims, at);
    const std::string token = work.substr(at, end == std::string::npos ? end : end - at);
    out[count++] = std::strtod(token.c_str(), nullptr);
    if (end == std::string::npos) break;
    at = end;
  }
  return count;
}

int decode_rawdata(const char* line, tilt_data_double& out) {
  const std::size_t length = std::strlen(line);
  if (length < kMinLine) return 0;
  double v[30] = {};
  // Either tag is five characters long and is skipped by length, so v[0] is the time only if the
  // tag opens the line.
  if (std::strstr(line, "GNSS,") || std::strstr(line, "gnss:")) {
    const int n = Str2Array(line + 5, ",", v);
    (void)n;
    out.gpstime = v[0];
    out.week = int(v[1]);
    out.lat = v[2];
    out.lon = v[3];
    out.hgt = v[4];
    for (int k = 0; k < 3; ++k) {
      out.vel[k] = v[5 + k];
      out.pos_std[k] = v[8 + k];
      out.vel_std[k] = v[11 + k];
    }
    out.state = int(v[14]);
    out.nsat = int(v[15]);
    out.hdop = v[16];
    out.rod = v[kGnssValues - 1];
    out.bgnss = 1;
    return 1;
  }
  const int n = Str2Array(line + 4, ",", v);
  out.imutime = v[0];
  for (int k = 0; k < 3; ++k) {
    // The line carries gyro before acceleration and the record the reverse: v[1] to v[3] go to
    // imu[3] to imu[5].
    out.imu[3 + k] = v[1 + k];
    out.imu[k] = v[4 + k];
  }
  out.bflag = int(v[7]);
  if (n > 7) {
    out.imu[8] = v[11];
    out.imu[7] = v[12];
    out.imu[6] = v[13];
  }
  return 2;
}

int LineDecoders::decode(const char* line, CLCData& epoch, const TiltMeasureCfg* cfg, Noise noise,
                         Eigen::Vector3d& last) {
  if (std::strlen(line) < kMinLine) return 0;
  double v[30] = {};
  if (std::strstr(line, "GNSS,") || std::strstr(line, "gnss:")) {
    Str2Array(line + 5, ",", v);
    epoch.gpstime = v[0];
    epoch.week = int(v[1]);
    const Eigen::Vector3d position(v[2], v[3], v[4]);
    // A zero position or an exact repeat of the last accepted one is rejected. By then gpstime and
    // week are already overwritten; the other fields stay.
    if (position.isZero() || position == last) return 0;
    last = epoch.pos = position;
    epoch.vel = {v[5], v[6], v[7]};
    switch (int(v[14])) {
      case 11:
        epoch.status = kRtkFixed;
        break;
      case 6:
        epoch.status = kRtkFloat;
        break;
      case 5:
        epoch.status = kDifferential;
        break;
      case 4:
        epoch.status = kSingle;
        break;
      default:
        break;  // kept as it was
    }
    epoch.nsat = int(v[15]);
    epoch.hdop = v[16];
    epoch.rod = v[17];
    epoch.bgnss = true;
    // Dividing by the squared radius turns the horizontal variances from square metres into square
    // radians; the height's stays in square metres. Outside kPlain a small deviation is raised to
    // its limit: 0.005 gives 1e-4, the square of 0.01.
    const double Re2 = kEarthRadius * kEarthRadius;
    const auto floor_of = [&](double s, double limit, double floor) {
      return noise == Noise::kPlain ? s * s : (s < limit ? floor : s * s);
    };
    epoch.R.diagonal()[3] = floor_of(v[8], 0.01, 1e-4) / Re2;
    epoch.R.diagonal()[4] = floor_of(v[9], 0.01, 1e-4) / Re2;
    epoch.R.diagonal()[5] = floor_of(v[10], 0.015, 0.000225);
    for (int k = 0; k < 3; ++k) {
      if (noise == Noise::kReported) {
        // The reported deviation is held between 0.1 and 2: 0.05 gives a variance of 0.01, and 3
        // gives 4.
        const double s = std::max(v[11 + k], 0.1);
        epoch.R.diagonal()[k] = s > 2 ? 4 : s * s;
      } else {
        epoch.R.diagonal()[k] = k < 2 ? 0.0625 : 0.09;
      }
    }
    return 1;
  }
  Str2Array(line + 4, ",", v);
  // A line cut off before the acceleration reads as zeros there and is dropped before the epoch is
  // touched.
  const bool gyro_seen = v[1] != 0 || v[2] != 0 || v[3] != 0;
  const bool acc_seen = v[4] != 0 || v[5] != 0 || v[6] != 0;
  if (!gyro_seen || !acc_seen) return 0;
  epoch.imutime = v[0];
  epoch.bflag = v[7] != 0;
  for (int k = 0; k < 3; ++k) {
    // A shaft picks the source axis and must be 0 to 2 to stay within its triple: gyo_shaft {1, 0,
    // 2} with gyo_mult {1, 1, -1} gives (v[2], v[1], -v[3]).
    epoch.gyro[k] = cfg ? v[1 + cfg->gyo_shaft[k]] * cfg->gyo_mult[k] : v[1 + k];
    epoch.acc[k] = cfg ? v[4 + cfg->acc_shaft[k]] * cfg->acc_mult[k] : v[4 + k];
  }
  if (!cfg) epoch.imuConvert();
  return 2;
}

int LineDecoders::Buf2LCData(const char* line, CLCData& epoch) {
  return decode(line, epoch, nullptr, Noise::kPlain, last_plain_);
}
int LineDecoders::Buf2LCData_BD990(const char* line, CLCData& epoch, const TiltMeasureCfg& cfg) {
  return decode(line, epoch, &cfg, Noise::kFloor, last_BD990_);
}
int LineDecoders::Buf2LCData_UB4B0(const char* line, CLCData& epoch, const TiltMeasureCfg& cfg) {
  return decode(line, epoch, &cfg, Noise::kReported, last_UB4B0_);
}
int LineDecoders::Buf2LCData_UM4B0(const char* line, CLCData& epoch, const TiltMeasureCfg& cfg) {
  return decode(line, epoch, &cfg, Noise::kReported, last_UM4B0_);
}

ReadHandle ReadFile(const char* path) {
  // Mode x fails when the file exists, so a counter already there is not reset to 10.
  if (std::FILE* created = std::fopen(path, "ax")) {
    std::fputs("10", created);
    std::fclose(created);
  }
  return ReadHandle(std::fopen(path, "re"));
}

int ReadDataFile(const char* path, int* n) {
  int result = 0;
  // The handle closes at the end of this block, before the path is reopened for writing. An empty
  // file leaves *n as the caller set it, and that value is then written.
  if (ReadHandle file = ReadFile(path)) {
    char first[5] = {};
    if (std::fgets(first, sizeof first, file.get())) {
      const int value = std::atoi(first);
      *n = value >= 10 && value <= 98 ? value + 1 : 10;
    } else {
      result = -1;
    }
  }
  std::FILE* out = std::fopen(path, "we");
  if (!out) return -1;
  std::fprintf(out, "%d\n", *n);
  if (std::fclose(out) != 0) return -1;
  return result;
}

int Hard_Soft_MagCorrectionParas(MagCalibration& s, const double mag[2], double level, int mode,
                                 MagParas* out) {
  *out = {99, 99, 99, 99};
  if (mode == 1) {
    float heading = std::atan2(float(mag[0]), float(mag[1])) * 180 / 3.1415927f;
    if (heading < 0) heading += 360;
    if (heading > 0) heading = 360 - heading;
    // A heading just above 0 can round to 360 when mirrored, which would be index 4; min keeps it
    // in the last quadrant. Exactly 0 marks none.
    if (heading > 0) s.flagdeg[std::min(3, int((heading - 1e-6f) / 90))] = 1;
    const float x = float(mag[0]), y = float(mag[1]);
    // The first sample seeds the extremes, since widening from the initial zeros would force 0
    // into each range. Mode 0 clears only the count, which brings the next collection back here.
    if (s.magPaNum == 0) {
      s.magXMax = s.magXMin = x;
      s.magYMax = s.magYMin = y;
      s.CALMAXHeading = s.CALMINHeading = heading;
    } else {
      s.magXMax = std::max(s.magXMax, x);
      s.magXMin = std::min(s.magXMin, x);
      s.magYMax = std::max(s.magYMax, y);
      s.magYMin = std::min(s.magYMin, y);
      s.CALMAXHeading = std::max(s.CALMAXHeading, heading);
      s.CALMINHeading = std::min(s.CALMINHeading, heading);
    }
    ++s.magPaNum;
    return std::abs(level) >= 0.7;
  }
  if (mode != 0) return 1;
  // Ranges of -18 to 22 and -25 to 35 give half-ranges 20 and 30 with mean 25, hence offsets 2 and
  // 5 and scales 1.25 and 0.833.
  const double hx = (double(s.magXMax) - s.magXMin) / 2, hy = (double(s.magYMax) - s.magYMin) / 2;
  const double m = (hx + hy) / 2;
  // The scale that brings each half-range to their mean, so that Comp_Mag evens them out.
  *out = {(double(s.magXMax) + s.magXMin) / 2, (double(s.magYMax) + s.magYMin) / 2, m / hx, m / hy};
  s.CALMAXHeading = s.CALMINHeading = 0;
  std::fill(std::begin(s.flagdeg), std::end(s.flagdeg), 0);
  s.magPaNum = 0;
  // An axis that did not vary has half-range 0, so its scale is infinite or NaN; either fails
  // these comparisons and ends in the 999 result.
  if (std::abs(out->x_offset) <= 8 && std::abs(out->y_offset) <= 8 &&
      std::abs(out->x_scale) <= 10 && std::abs(out->y_scale) <= 10) {
    return 1;
  }
  *out = {999, 999, 999, 999};
  return 0;
}

}  // namespace qz::inclino
