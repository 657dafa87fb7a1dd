#pragma once

#include <trajmap/point_types.h>

#include <Eigen/Geometry>
#include <vector>

#include "libs/trajmap/core/sensor_ext.h"

namespace SLAM {

// Corrects lidar points for the calibrated errors of their ring, and moves them into the IMU frame.
class LidarIntrinsicCorrector {
 public:
  explicit LidarIntrinsicCorrector(const SensorExt& ext);

  // A lidar that delivers 64 rings fires only every other pair of its beams. Call this once, before
  // the first point.
  void UpdataLidarIntrinsicParam(int ringCount);

  // False, with the point untouched, when it is not a number, lies on the lidar's axis or has a
  // ring without calibration. Any number of threads may call this at once.
  bool transformSinglePoint(PointXYZIRT& point) const;

 private:
  struct Beam {
    double rangeOffset;
    Eigen::Matrix2d elevationTurn;  // of (horizontal, vertical)
    Eigen::Matrix2d azimuthTurn;    // of (x, y)
    double verticalOffset;          // of the beam's origin, across the beam
    double horizontalOffset;
  };

  Eigen::Isometry3d lidarToImu_;
  std::vector<Beam> beams_;  // by ring
};

}  // namespace SLAM
