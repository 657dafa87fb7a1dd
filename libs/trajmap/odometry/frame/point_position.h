/*
 * Converts between a point's float coordinates and the double vectors used for geometry, for point
 * types with x, y and z fields.
 */
#pragma once

#include <Eigen/Core>

namespace common {

template <typename PointT>
Eigen::Vector3d positionOf(const PointT& point) {
  return {point.x, point.y, point.z};
}

// Leaves the point's other fields alone.
template <typename PointT>
void setPosition(PointT& point, const Eigen::Vector3d& position) {
  point.x = static_cast<float>(position.x());
  point.y = static_cast<float>(position.y());
  point.z = static_cast<float>(position.z());
}

}  // namespace common
