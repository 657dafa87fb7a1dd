// The records of the voxel-plane bundle adjustment: frame poses, point moments and voxel keys.
#pragma once

#include <Eigen/Core>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>

namespace lidar_ba {

// Maps a frame's own (sensor) coordinates into the world: x ↦ rotation · x + position. Only these
// two take part in the adjustment; the other fields ride along with the record.
struct FramePoseState {
  double time = 0;
  Eigen::Matrix3d rotation = Eigen::Matrix3d::Identity();
  Eigen::Vector3d position = Eigen::Vector3d::Zero();
  Eigen::Vector3d velocity = Eigen::Vector3d::Zero();
  Eigen::Vector3d acc_bias = Eigen::Vector3d::Zero();
  Eigen::Vector3d gyr_bias = Eigen::Vector3d::Zero();
  Eigen::Vector3d gravity{0, 0, -9.81};
};

// First and second moments of a set of points; a new one is the empty set.
struct PointMoments {
  Eigen::Matrix3d outer_sum = Eigen::Matrix3d::Zero();  // Σ p pᵀ
  Eigen::Vector3d point_sum = Eigen::Vector3d::Zero();  // Σ p
  std::int32_t count = 0;

  void add(const Eigen::Vector3d& point) {
    outer_sum += point * point.transpose();
    point_sum += point;
    ++count;
  }
  PointMoments& operator+=(const PointMoments& other) {
    outer_sum += other.outer_sum;
    point_sum += other.point_sum;
    count += other.count;
    return *this;
  }
  // Becomes the moments of the points of `source` moved by the pose, from the moments alone.
  void transform(const PointMoments& source, const FramePoseState& pose);
};

struct GridCellKey {
  std::int64_t x = 0;
  std::int64_t y = 0;
  std::int64_t z = 0;

  bool operator==(const GridCellKey&) const = default;
};

// The cell of a coordinate on a grid of edge `cell`: the quotient is rounded to float and, below
// zero, lowered by one before it is truncated, so that a negative coordinate exactly on a boundary
// goes to the lower cell. Empty for a coordinate that is not finite or too far out for a key.
std::optional<std::int64_t> cellIndex(double coordinate, double cell);
std::optional<GridCellKey> cellKey(const Eigen::Vector3d& point, double cell);

}  // namespace lidar_ba

template <>
struct std::hash<lidar_ba::GridCellKey> {
  std::size_t operator()(const lidar_ba::GridCellKey& key) const noexcept {
    constexpr std::uint64_t kMultiplier = 116101;
    constexpr std::uint64_t kModulus = 10000000000;
    const auto x = static_cast<std::uint64_t>(key.x);
    const auto y = static_cast<std::uint64_t>(key.y);
    const auto z = static_cast<std::uint64_t>(key.z);
    return static_cast<std::size_t>(((z * kMultiplier) % kModulus + y) * kMultiplier % kModulus +
                                    x);
  }
};
