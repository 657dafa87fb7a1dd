#pragma once

#include <Eigen/Core>
#include <string>

#include "sim/scene/scene.h"

namespace sim {

inline constexpr double kGeoidSeparation = -14.5;

// Where a point of the world frame lies on the WGS 84 ellipsoid.
Geodetic to_geodetic(const Geodetic& origin, const Eigen::Vector3d& east_north_up);

struct GnssFix {
  double time = 0;
  Geodetic position;                                   // of the antenna, with the scene's noise
  Eigen::Vector3d velocity = Eigen::Vector3d::Zero();  // east, north, up
  int quality = 4;  // as in GGA: 0 none, 1 single, 4 RTK fixed, 5 RTK float
  int satellites = 24;
  double hdop = 0.7;
};

// Always RTK fixed; change the result for anything worse.
GnssFix gnss_fix(const Scene& scene, double time);

// Whole sentences with checksum and line end, and no empty field.
std::string gga_sentence(const GnssFix& fix);
std::string rmc_sentence(const GnssFix& fix);

}  // namespace sim
