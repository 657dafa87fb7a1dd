#pragma once

#include <trajmap/point_types.h>
#include <trajmap/pose_types.h>

namespace cloudTools {

// The cloud moved by the transform; the points' other fields stay.
template <typename Point>
pcl::PointCloud<Point> pointCloudTransfrom(pcl::PointCloud<Point> cloud,
                                           const SLAM::Rigid3<double>& transform) {
  const Eigen::Matrix3d rotation = transform.rotation.toRotationMatrix();
  for (Point& point : cloud) {
    const Eigen::Vector3d position(point.x, point.y, point.z);
    point.getVector3fMap() = (rotation * position + transform.translation).cast<float>();
  }
  return cloud;
}

// The same points with the colour word 0.
inline SLAM::ColorCloud toColorCloud(const SLAM::LidarCloud& frame) {
  SLAM::ColorCloud cloud;
  cloud.header = frame.header;
  cloud.is_dense = frame.is_dense;
  cloud.resize(frame.size());
  for (std::size_t i = 0; i < frame.size(); ++i) {
    cloud[i].getVector3fMap() = frame[i].getVector3fMap();
    cloud[i].intensity = frame[i].intensity;
    cloud[i].ring = frame[i].ring;
    cloud[i].time = frame[i].time;
  }
  return cloud;
}

// Removes the points for which `unwanted` holds, and leaves the rest in order, as one row.
template <typename Point, typename Predicate>
void removePointsIf(pcl::PointCloud<Point>& cloud, Predicate unwanted) {
  std::erase_if(cloud.points, unwanted);
  cloud.width = static_cast<std::uint32_t>(cloud.size());
  cloud.height = 1;
}

}  // namespace cloudTools
