#pragma once

#include <pcl/point_cloud.h>
#include <pcl/point_types.h>

#include <Eigen/Geometry>

#include "libs/trajmap/odometry/frame/frame_package.h"

namespace odom_init {

// One frame of a moving start's window.
struct data_msg {
  pcl::PointCloud<pcl::PointXYZ>::ConstPtr cloud;  // thinned, in the IMU frame at the frame's end
  Eigen::Isometry3d pose = Eigen::Isometry3d::Identity();
  common::ImuQueue imu;  // at least two samples
  double lidar_beg_time = 0.0;
  double lidar_end_time = 0.0;
};

struct ImuBias {
  Eigen::Vector3d acc = Eigen::Vector3d::Zero();
  Eigen::Vector3d gyro = Eigen::Vector3d::Zero();  // rad/s
};

}  // namespace odom_init
