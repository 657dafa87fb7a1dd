// The values that cross the boundary of the SLAM library. All are copied freely; only clouds and
// pixels are shared. Times are Unix seconds (UTC) and lengths metres.
//
// Code that needs neither PCL nor OpenCV includes the lighter headers below directly.
#pragma once

#include <trajmap/export.h>
#include <trajmap/point_types.h>
#include <trajmap/pose_types.h>
#include <trajmap/run_types.h>
#include <trajmap/sensor_types.h>

#include <cstdint>
#include <opencv2/core/mat.hpp>

namespace SLAM {

// One photo. Copies share the pixels, which nobody writes afterwards.
struct IMGData {
  std::int32_t camera = 0;  // 0 or 1
  double time = 0;
  cv::Mat image;  // 8-bit blue, green, red
};

// A live cloud in the world frame, which the receiver may keep.
using CloudOut = void (*)(pcl::PointCloud<PointXYZIRTRGB>::Ptr cloud, void* user);

}  // namespace SLAM
