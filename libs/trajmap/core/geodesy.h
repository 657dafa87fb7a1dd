#pragma once

#include <Eigen/Core>

namespace SLAM {

// East, north and up around a point of the WGS 84 ellipsoid. Geodetic positions are latitude and
// longitude in degrees, then the ellipsoidal height.
class EnuFrame {
 public:
  static constexpr double kFlattening = 1 / 298.257223563;

  explicit EnuFrame(const Eigen::Vector3d& originLlh,
                    double eccentricitySquared = kFlattening * (2 - kFlattening));

  Eigen::Vector3d toEnu(const Eigen::Vector3d& llh) const;

 private:
  double eccentricitySquared_;
  Eigen::Vector3d originEcef_;
  Eigen::Matrix3d ecefToEnu_;
};

}  // namespace SLAM
