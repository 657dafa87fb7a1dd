#pragma once

#include <trajmap/point_types.h>

#include <Eigen/Core>
#include <cstdint>
#include <span>
#include <vector>

// A point of the local map near a point of the frame.
struct NearPoint {
  Eigen::Vector3f position;
  float squared_distance;
};

// The nearest map points of every point of a frame. Different rows may be written side by side.
class NearestLists {
 public:
  // Makes all rows empty, with room for `capacity` points each.
  void reset(std::size_t rows, std::size_t capacity) {
    capacity_ = capacity;
    counts_.assign(rows, 0);
    points_.resize(rows * capacity);
  }

  std::span<NearPoint> room(std::size_t row) { return {&points_[row * capacity_], capacity_}; }
  void setCount(std::size_t row, std::size_t count) { counts_[row] = count; }
  std::span<const NearPoint> operator[](std::size_t row) const {
    return {&points_[row * capacity_], counts_[row]};
  }

 private:
  std::size_t capacity_ = 0;
  std::vector<std::size_t> counts_;
  std::vector<NearPoint> points_;
};

// What adding one frame did to the voxel map; all zero for the kd-tree.
struct MapInsertStats {
  double xmap_make_points_ms = 0.0;
  double xmap_insert_ms = 0.0;
  std::uint64_t xmap_inserted = 0;
  std::uint64_t xmap_replaced = 0;
  std::uint64_t xmap_fused = 0;
  std::uint64_t xmap_new_chunk_count = 0;
  std::uint64_t xmap_cell_rehash_count = 0;
  std::uint64_t xmap_max_cells_in_chunk = 0;
  std::uint64_t xmap_chunk_count = 0;
  std::uint64_t xmap_point_count = 0;
};

// The map around the sensor that frames are matched against. Points are in the world frame, and
// those that are not finite are ignored. `frame` counts the tracked frames. Searches may run side
// by side while nothing changes the map.
class LocalMap {
 public:
  static constexpr double kMatchRadiusM = 0.4;
  // The edge of the kd-tree's cube, and the distance beyond which the voxel map forgets.
  static constexpr double kCubeLengthM = 200.0;

  virtual ~LocalMap() = default;

  // Fills the empty map.
  virtual void seedLocalMapFromWorldCloud(const SLAM::LidarCloud& world, int frame) = 0;
  // Drops what the sensor has left far behind; true if there was any such region.
  virtual bool trimLocalMap(const Eigen::Vector3d& sensor, int frame) = 0;
  // `nearest` holds what the last search found for each point of `world`.
  virtual MapInsertStats addFrameToMap(const SLAM::LidarCloud& world, const NearestLists& nearest,
                                       int frame) = 0;

  // Writes up to out.size() points within kMatchRadiusM, nearest first, and returns their number.
  virtual std::size_t searchNearest(const Eigen::Vector3f& query, const Eigen::Vector3d& sensor,
                                    std::span<NearPoint> out) const = 0;
};
