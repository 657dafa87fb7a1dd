/*
 * Supplies solver tests with a synthetic lidar frame and with sensor extrinsics that went through
 * a real calibration file and the production config reader.
 */
#pragma once

#include <trajmap/point_types.h>

#include "libs/trajmap/io/get_config_file.h"
#include "sim/scene/calibration.h"
#include "tests/support/files.h"

namespace test {

// A tenth of a second of points 5 m ahead, all of ring 0.
inline SLAM::LidarCloud::Ptr frameOf(std::size_t points, double startTime = 10) {
  auto frame = std::make_shared<SLAM::LidarCloud>();
  frame->resize(points);
  // Times stop short of startTime + 0.1: four points from 10 get 10, 10.025, 10.05 and 10.075.
  for (std::size_t i = 0; i < points; ++i) {
    (*frame)[i].x = 5;
    (*frame)[i].time = startTime + 0.1 * static_cast<double>(i) / static_cast<double>(points);
  }
  return frame;
}

inline SLAM::SensorExt simulatedSensors() {
  write_file("/tmp/calibration.json", sim::calibration_json());
  SLAM::SensorExt ext;
  if (!SLAM::GetConfigFile().getExtParam("/tmp/calibration.json", ext)) {
    throw std::runtime_error("the simulated calibration is unreadable");
  }
  return ext;
}

}  // namespace test
