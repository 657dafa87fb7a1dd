#pragma once

#include "libs/trajmap/solver/lidar_intrinsic_corrector.h"

namespace SLAM {

// Prepares lidar frames for the odometry. The first frame tells whether the lidar has 64 rings.
class FrameFilter {
 public:
  explicit FrameFilter(const SensorExt& ext) : corrector_(ext) {}

  // Reduces a frame that is not empty to about 10,000 corrected points between 0.5 and 40 m, in the
  // IMU frame. With fewer than 100 such points, nothing is removed. The first and the last point
  // always stay, at (0, 0, 0), because they carry the frame's time span.
  void pointFilterAndTransIMUFrame(LidarCloud& frame);

 private:
  void fixRingCount(const LidarCloud& frame);
  bool correct(PointXYZIRT& point) const;

  LidarIntrinsicCorrector corrector_;
  int ringLimit_ = 0;  // 0 until the first frame
};

}  // namespace SLAM
