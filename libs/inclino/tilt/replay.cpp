#include "libs/inclino/tilt/replay.h"

#include <cstdlib>
#include <cstring>
#include <string>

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

}  // namespace qz::inclino
