// A scene's data in the SLAM library's types.
#pragma once

#include <trajmap/types.h>

#include <string>
#include <vector>

#include "sim/scene/scene.h"

namespace sim {

// A frame as the decoder delivers it: in the lidar frame, uncorrected, with zeros where there was
// no echo. For `stride` see lidar_frame.
SLAM::LidarCloud::Ptr lidar_cloud(const Scene& scene, double start_time, int stride = 1);

// A frame as the odometry takes it: only echoes, corrected, each in the body frame of its own time.
// With 64 rings a stride of 6 gives about 10,000 points.
SLAM::LidarCloud::Ptr body_cloud(const Scene& scene, double start_time, int stride = 1);

// A frame as the odometry returns it: all points in the body frame of the frame's end.
SLAM::LidarCloud::Ptr undistorted_cloud(const Scene& scene, double start_time, int stride = 1);

// The samples in (after, until]. They fall on whole periods from the scene's start time.
std::vector<SLAM::IMUData> imu_samples(const Scene& scene, double after, double until);

// For `block` see fisheye_image.
SLAM::IMGData camera_image(const Scene& scene, int camera, double time, int block = 1);

// The text of a ".gga" file: RMC and GGA at every epoch in [from, until).
std::string gga_file(const Scene& scene, double from, double until);

SLAM::PoseNode true_pose(const Scene& scene, double time);

}  // namespace sim
