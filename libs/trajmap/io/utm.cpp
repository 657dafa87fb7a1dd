/*
 * Converts WGS 84 latitude and longitude to UTM metres. A caller picks the zone with bandsCal_ and
 * passes it to LatLonToUTMXY_, which measures the longitude from that zone's central meridian,
 * runs the series in radians, then applies the scale and the false origin. The zone is a
 * parameter, so points on both sides of a zone border can share one grid.
 */
#include "libs/trajmap/io/utm.h"

#include <cmath>

#include "libs/trajmap/core/angles.h"

namespace NMEA {
namespace {

constexpr double kSemiMajorAxis = 6378137;
constexpr double kSemiMinorAxis = 6356752.314;
constexpr double kSecondEccentricitySquared = 0.006739496819936062;
constexpr double kRectifyingRadius = 6367449.14570093;
constexpr double kScale = 0.9996;
constexpr double kFalseEasting = 500'000;
constexpr double kFalseNorthing = 10'000'000;

// Helmert's series.
double ArcLengthOfMeridian_(double latitude) {
  constexpr double n = (kSemiMajorAxis - kSemiMinorAxis) / (kSemiMajorAxis + kSemiMinorAxis);
  constexpr double n2 = n * n;
  return kRectifyingRadius *
         (latitude + n * (9 * n2 / 16 - 1.5) * std::sin(2 * latitude) +
          n2 * (15.0 / 16 - 15 * n2 / 32) * std::sin(4 * latitude) -
          35 * n * n2 / 48 * std::sin(6 * latitude) + 315 * n2 * n2 / 512 * std::sin(8 * latitude));
}

// The transverse Mercator series, in radians from the central meridian and without the scale.
UtmPosition MapLatLonToXY_(double latitude, double longitude) {
  const double eta2 = kSecondEccentricitySquared * std::pow(std::cos(latitude), 2);
  const double normal = kSemiMajorAxis * kSemiMajorAxis / (kSemiMinorAxis * std::sqrt(1 + eta2));
  const double t = std::tan(latitude), t2 = t * t;
  const double l = longitude * std::cos(latitude), l2 = l * l;

  const double x3 = (1 - t2 + eta2) / 6;
  const double x5 = (5 - 18 * t2 + t2 * t2 + 14 * eta2 - 58 * t2 * eta2) / 120;
  const double x7 = (61 - 479 * t2 + 179 * t2 * t2 - t2 * t2 * t2) / 5040;
  const double y4 = (5 - t2 + 9 * eta2 + 4 * eta2 * eta2) / 24;
  const double y6 = (61 - 58 * t2 + t2 * t2 + 270 * eta2 - 330 * t2 * eta2) / 720;
  const double y8 = (1385 - 3111 * t2 + 543 * t2 * t2 - t2 * t2 * t2) / 40320;
  // Nested evaluation of the odd powers of l for x and the even ones for y. On the central
  // meridian l is 0, which leaves x at 0 and y at the bare meridian arc.
  return {
      normal * l * (1 + l2 * (x3 + l2 * (x5 + l2 * x7))),
      ArcLengthOfMeridian_(latitude) + normal * t * l2 * (0.5 + l2 * (y4 + l2 * (y6 + l2 * y8)))};
}

}  // namespace

// Adding 31 before the cast keeps the value positive from -180 degrees up, so truncation rounds
// down: 116.4 gives 50.4 and zone 50, and -180 gives zone 1.
int bandsCal_(double longitude) { return static_cast<int>(longitude / 6 + 31); }

UtmPosition LatLonToUTMXY_(double latitude, double longitude, int zone) {
  // Zone 50 has its central meridian at 117 degrees, zone 1 at -177.
  const double centralMeridian = 6 * zone - 183;
  const auto [x, y] =
      MapLatLonToXY_(SLAM::toRadians(latitude), SLAM::toRadians(longitude - centralMeridian));
  return {kScale * x + kFalseEasting, kScale * y + (y < 0 ? kFalseNorthing : 0)};
}

}  // namespace NMEA
