#pragma once

#include <pcl/point_cloud.h>
#include <pcl/point_types.h>
#include <pcl/register_point_struct.h>

#include <cstddef>
#include <cstdint>

// One lidar return. The points of a frame are in scan order, so the first carries the frame's start
// time and the last its end time. Made without arguments, a point is all zero.
struct alignas(16) PointXYZIRT {
  PointXYZIRT() : data{} {}

  PCL_ADD_POINT4D
  float intensity = 0;
  std::uint16_t ring = 0;
  double time = 0;
};

// A lidar return with the colour that a camera saw. Alpha is 255 then, and 0 when none saw it.
struct alignas(16) PointXYZIRTRGB {
  PointXYZIRTRGB() : data{}, rgba(0) {}

  PCL_ADD_POINT4D
  PCL_ADD_UNION_RGB
  float intensity = 0;
  std::uint16_t ring = 0;
  double time = 0;
};

static_assert(sizeof(PointXYZIRT) == 32 && offsetof(PointXYZIRT, intensity) == 16 &&
              offsetof(PointXYZIRT, ring) == 20 && offsetof(PointXYZIRT, time) == 24);
static_assert(sizeof(PointXYZIRTRGB) == 48 && offsetof(PointXYZIRTRGB, rgba) == 16 &&
              offsetof(PointXYZIRTRGB, intensity) == 20 && offsetof(PointXYZIRTRGB, ring) == 24 &&
              offsetof(PointXYZIRTRGB, time) == 32);

// clang-format off
POINT_CLOUD_REGISTER_POINT_STRUCT(PointXYZIRT,
    (float, x, x)(float, y, y)(float, z, z)(float, intensity, intensity)
    (std::uint16_t, ring, ring)(double, time, time))
POINT_CLOUD_REGISTER_POINT_STRUCT(PointXYZIRTRGB,
    (float, x, x)(float, y, y)(float, z, z)(float, intensity, intensity)
    (std::uint16_t, ring, ring)(double, time, time)(std::uint32_t, rgba, rgba))
// clang-format on

namespace SLAM {

using LidarCloud = pcl::PointCloud<PointXYZIRT>;
using ColorCloud = pcl::PointCloud<PointXYZIRTRGB>;

}  // namespace SLAM
