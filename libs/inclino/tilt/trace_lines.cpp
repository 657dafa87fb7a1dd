/*
 * Formats the navigator's position as a GGA sentence and the filter's standard deviations as
 * columns of text. The sentence is built as a string first, and the overload with a stream only
 * writes that string. The functions that take a stream do nothing when it is null.
 */
#include "libs/inclino/tilt/trace_lines.h"

#include <cmath>

#include "libs/gnss/common/basics.h"

namespace qz::inclino {
namespace {

constexpr double kRadToDeg = 57.29577951308238;

// Drops the sign, which the caller gives as a hemisphere letter. Minutes are padded to two whole
// digits: 5.25 degrees with "%03.0f" becomes "00515.0000000".
std::string degrees_minutes(double rad, const char* degree_format) {
  const double deg = std::abs(rad) * kRadToDeg;
  const double whole = std::floor(deg);
  char text[32];
  std::snprintf(text, sizeof text, degree_format, whole);
  char minutes[16];
  std::snprintf(minutes, sizeof minutes, "%010.7f", (deg - whole) * 60);
  return std::string(text) + minutes;
}

}  // namespace

int NMEA_Check(const void* p, int len) {
  if (!p || len <= 0) return 0;
  unsigned char check = 0;
  const auto* bytes = static_cast<const unsigned char*>(p);
  for (int i = 0; i < len; ++i) check ^= bytes[i];
  return check;
}

std::string printf_gga(const StrapdownNav& nav, const CLCData& epoch) {
  double ep[6];
  gnss::time2epoch(gnss::gpst2time(epoch.week, epoch.imutime), ep);
  char time[16];
  std::snprintf(time, sizeof time, "%02.0f%02.0f%05.2f", ep[3], ep[4], ep[5]);
  char body[160];
  // Built without "$" and "*", because the checksum covers only what stands between them. The
  // fields after the height are constants and print as 0.000,M,1,1000.
  std::snprintf(body, sizeof body, "GPGGA,%s,%s,%c,%s,%c,%d,%d,%.1f,%.3f,M,%.3f,M,%.lf,%04d", time,
                degrees_minutes(nav.pos[0], "%02.0f").c_str(), nav.pos[0] < 0 ? 'S' : 'N',
                degrees_minutes(nav.pos[1], "%03.0f").c_str(), nav.pos[1] < 0 ? 'W' : 'E',
                epoch.status, epoch.nsat, epoch.hdop, nav.pos[2], 0.0, 1.0, 1000);
  const std::string b(body);
  char tail[8];
  std::snprintf(tail, sizeof tail, "*%02X\n", NMEA_Check(b.data(), int(b.size())) & 0xFF);
  return "$" + b + tail;
}

void printf_gga(std::FILE* f, const StrapdownNav& nav, const CLCData& epoch) {
  if (f) std::fputs(printf_gga(nav, epoch).c_str(), f);
}

void printf_kf(std::FILE* f, const GIKF& kf, int n) {
  if (!f) return;
  std::fprintf(f, "%8d ", n);
  for (int i = 0; i < 15; ++i) std::fprintf(f, "%15.8lf ", std::sqrt(kf.P(i, i)));
  std::fputs("\n", f);
}

// The type of the last argument picks the layout: 5 calls the overload with a leading count and 8
// decimals, 5.0 this one with a leading time and 12.
void printf_kf(std::FILE* f, const GIKF& kf, double t) {
  if (!f) return;
  std::fprintf(f, "%f ", t);
  for (int i = 0; i < 15; ++i) std::fprintf(f, "%19.12lf ", std::sqrt(kf.P(i, i)));
  std::fputs("\n", f);
}

void printf_kf(std::FILE* f, const GIKF& kf, int n, double t) {
  if (!f) return;
  std::fprintf(f, "%f ", t);
  for (int i = 0; i < 15; ++i) std::fprintf(f, "%19.12lf ", std::sqrt(kf.P(i, i)));
  std::fprintf(f, "%d%s", n, "\n");
}

}  // namespace qz::inclino
