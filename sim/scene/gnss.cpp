/*
 * Turns the scene's motion into satellite fixes and writes them as NMEA sentences. gnss_fix moves
 * the antenna into the world, adds noise and converts the point with to_geodetic; the two sentence
 * functions then format a fix that the caller may have altered. Both pass their text through
 * sentence, which adds the frame and checksum.
 */
#include "sim/scene/gnss.h"

#include <cmath>
#include <cstdio>
#include <ctime>

#include "sim/scene/calibration.h"
#include "sim/scene/random.h"
#include "sim/scene/rotation.h"

namespace sim {
namespace {

constexpr double kSemiMajorAxis = 6378137.0;
constexpr double kEccentricitySquared = 6.69437999014e-3;
constexpr double kKnotsPerMetrePerSecond = 3600.0 / 1852;

double normal_radius(double latitude) {
  return kSemiMajorAxis / std::sqrt(1 - kEccentricitySquared * std::pow(std::sin(latitude), 2));
}

template <typename... Values>
std::string format(const char* pattern, Values... values) {
  char text[128];
  std::snprintf(text, sizeof text, pattern, values...);
  return text;
}

std::string angle_fields(double degrees, int degree_digits, const char* hemispheres) {
  constexpr long long kPerMinute = 100'000'000;
  // Rounding to whole steps of 1e-8 minute comes before the split, so a carry reaches the degrees
  // and the minutes cannot print as 60. Latitude 12.5 is 75,000,000,000 steps or 750 minutes,
  // written 1230.00000000,N.
  const long long steps = std::llround(std::abs(degrees) * 60 * kPerMinute);
  const long long minutes = steps / kPerMinute;
  return format("%0*lld%02lld.%08lld,%c", degree_digits, minutes / 60, minutes % 60,
                steps % kPerMinute, hemispheres[degrees < 0]);
}

std::string position_fields(const Geodetic& position) {
  return angle_fields(position.latitude, 2, "NS") + ',' + angle_fields(position.longitude, 3, "EW");
}

struct UtcFields {
  std::string time;
  std::string date;
};

UtcFields utc_fields(double time) {
  // Rounded before the split for the same reason: 59.996 becomes 6000 hundredths and prints as
  // 000100.00, and a carry at midnight also moves the date.
  const long long hundredths = std::llround(time * 100);
  const std::time_t seconds = hundredths / 100;
  std::tm utc{};
  ::gmtime_r(&seconds, &utc);
  return {format("%02d%02d%02d.%02lld", utc.tm_hour, utc.tm_min, utc.tm_sec, hundredths % 100),
          format("%02d%02d%02d", utc.tm_mday, utc.tm_mon + 1, utc.tm_year % 100)};
}

// The checksum is the exclusive or of the characters between the dollar sign and the asterisk, so
// the body must come without either.
std::string sentence(const std::string& body) {
  unsigned checksum = 0;
  for (unsigned char c : body) checksum ^= c;
  return '$' + body + format("*%02X\r\n", checksum);
}

// The cast makes a negative quality huge, so it gets 'E' like those above 5. Quality 4 gives 'R'.
char mode_of(int quality) {
  constexpr std::string_view kModes = "NADPRF";
  return static_cast<std::size_t>(quality) < kModes.size() ? kModes[quality] : 'E';
}

}  // namespace

Geodetic to_geodetic(const Geodetic& origin, const Eigen::Vector3d& east_north_up) {
  // Earth-centred, turned so that the origin lies on the prime meridian.
  double latitude = origin.latitude * kDegree;
  const double sine = std::sin(latitude), cosine = std::cos(latitude);
  const double radius = normal_radius(latitude);
  const double up = origin.height + east_north_up.z();
  // x points away from the earth's axis at the origin's meridian, y east and z along the axis to
  // the north.
  const double x = (radius + up) * cosine - east_north_up.y() * sine;
  const double y = east_north_up.x();
  const double z = (radius * (1 - kEccentricitySquared) + up) * sine + east_north_up.y() * cosine;

  const double from_axis = std::hypot(x, y);
  // Latitude appears on both sides of the equation, so it is refined in steps from the origin's,
  // which is close for a nearby point.
  for (int step = 0; step < 5; ++step) {
    latitude = std::atan2(z + kEccentricitySquared * normal_radius(latitude) * std::sin(latitude),
                          from_axis);
  }
  // The remainder keeps longitude within 180 degrees either way: 180.0001 becomes -179.9999.
  return {latitude / kDegree, std::remainder(origin.longitude + std::atan2(y, x) / kDegree, 360),
          from_axis / std::cos(latitude) - normal_radius(latitude)};
}

GnssFix gnss_fix(const Scene& scene, double time) {
  const SceneSettings& settings = scene.settings();
  const Eigen::Vector3d error =
      settings.noise.gnss * Random(settings.seed, Stream::kGnss, time).normal3();
  return {time, to_geodetic(settings.origin, scene.pose(time) * calibration().antenna + error),
          scene.velocity(time)};
}

// Altitude and separation add up to the ellipsoidal height: 100 m is written as 114.5 and -14.5.
std::string gga_sentence(const GnssFix& fix) {
  return sentence("GNGGA," + utc_fields(fix.time).time + ',' + position_fields(fix.position) +
                  format(",%d,%02d,%.1f,%.4f,M,%.4f,M,1.0,0001", fix.quality, fix.satellites,
                         fix.hdop, fix.position.height - kGeoidSeparation, kGeoidSeparation));
}

std::string rmc_sentence(const GnssFix& fix) {
  const UtcFields utc = utc_fields(fix.time);
  const double knots = fix.velocity.head<2>().norm() * kKnotsPerMetrePerSecond;
  // East comes first in atan2, so the course runs clockwise from north: due west gives -90, then
  // 270. Standing still gives 0.
  const double course =
      std::fmod(std::atan2(fix.velocity.x(), fix.velocity.y()) / kDegree + 360, 360);
  return sentence("GNRMC," + utc.time + (fix.quality > 0 ? ",A," : ",V,") +
                  position_fields(fix.position) + format(",%.3f,%.1f,", knots, course) + utc.date +
                  ",0.0,E," + mode_of(fix.quality) + ",S");
}

}  // namespace sim
