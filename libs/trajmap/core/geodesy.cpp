#include "libs/trajmap/core/geodesy.h"

#include <cmath>

#include "libs/trajmap/core/angles.h"

namespace SLAM {
namespace {

constexpr double kSemiMajorAxis = 6378137.0;

Eigen::Vector3d toEcef(const Eigen::Vector3d& llh, double eccentricitySquared) {
  const double latitude = toRadians(llh[0]);
  const double longitude = toRadians(llh[1]);
  const double sine = std::sin(latitude);
  const double normal = kSemiMajorAxis / std::sqrt(1 - eccentricitySquared * sine * sine);
  const double fromAxis = (normal + llh[2]) * std::cos(latitude);
  return {fromAxis * std::cos(longitude), fromAxis * std::sin(longitude),
          (normal * (1 - eccentricitySquared) + llh[2]) * sine};
}

}  // namespace

EnuFrame::EnuFrame(const Eigen::Vector3d& originLlh, double eccentricitySquared)
    : eccentricitySquared_(eccentricitySquared),
      originEcef_(toEcef(originLlh, eccentricitySquared)) {
  const double sinLat = std::sin(toRadians(originLlh[0]));
  const double cosLat = std::cos(toRadians(originLlh[0]));
  const double sinLon = std::sin(toRadians(originLlh[1]));
  const double cosLon = std::cos(toRadians(originLlh[1]));
  ecefToEnu_.row(0) << -sinLon, cosLon, 0;
  ecefToEnu_.row(1) << -sinLat * cosLon, -sinLat * sinLon, cosLat;
  ecefToEnu_.row(2) << cosLat * cosLon, cosLat * sinLon, sinLat;
}

Eigen::Vector3d EnuFrame::toEnu(const Eigen::Vector3d& llh) const {
  return ecefToEnu_ * (toEcef(llh, eccentricitySquared_) - originEcef_);
}

}  // namespace SLAM
