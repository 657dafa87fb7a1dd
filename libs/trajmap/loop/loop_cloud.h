#pragma once

#include <pcl/point_cloud.h>
#include <pcl/point_types.h>
#include <trajmap/pose_types.h>

// Keyframes and the local maps made of them. All points are finite.
using LoopCloud = pcl::PointCloud<pcl::PointXYZI>;

// Points that lie on a plane and carry its normal: the centres of planar voxels, or corners.
using OrientedCloud = pcl::PointCloud<pcl::PointXYZINormal>;

template <typename Point>
Eigen::Vector3d positionOf(const Point& point) {
  return {point.x, point.y, point.z};
}

inline Eigen::Vector3d normalOf(const pcl::PointXYZINormal& point) {
  return {point.normal_x, point.normal_y, point.normal_z};
}

inline pcl::PointXYZINormal orientedPoint(const Eigen::Vector3d& position,
                                          const Eigen::Vector3d& normal, float intensity = 0) {
  pcl::PointXYZINormal point;
  point.getVector3fMap() = position.cast<float>();
  point.getNormalVector3fMap() = normal.cast<float>();
  point.intensity = intensity;
  return point;
}

// A fitted normal has no sign, so opposite normals agree too.
inline bool normalsAgree(const Eigen::Vector3d& a, const Eigen::Vector3d& b, double tolerance) {
  return (a - b).norm() < tolerance || (a + b).norm() < tolerance;
}
