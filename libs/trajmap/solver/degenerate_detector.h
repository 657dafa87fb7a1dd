// Tests of whether the surroundings give the lidar enough to hold on to.
#pragma once

#include <pcl/point_cloud.h>
#include <pcl/point_types.h>
#include <trajmap/point_types.h>

#include <optional>
#include <span>

namespace SLAM {

using PlainCloud = pcl::PointCloud<pcl::PointXYZ>;

// The mean of the cloud's finite points in each voxel.
PlainCloud::Ptr voxelCentroids(const LidarCloud& cloud, float leafMetres);

namespace DegenerateDetector {

// True when the frame's planes leave a direction of motion free, as in a long corridor.
bool detect(const LidarCloud& frame);

// True when the points' variance in their longest direction is at most the threshold (m^2).
bool detectNarrowPlace(const PlainCloud& cloud, double threshold);

// The plane (n, d), with n.p + d = 0, through the first ten points, if there are that many and none
// is further from it than the threshold.
std::optional<Eigen::Vector4f> fitLocalPlane(std::span<const Eigen::Vector3f> points,
                                             float threshold);

}  // namespace DegenerateDetector
}  // namespace SLAM
