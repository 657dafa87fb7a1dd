#pragma once

#include <pcl/point_cloud.h>

#include <Eigen/Core>
#include <cstdint>
#include <span>
#include <vector>

namespace filter {

// The part of the voxel filter that does not depend on the point type. Keeps its work lists from
// call to call.
class VoxelSelector {
 public:
  // For every occupied voxel, in ascending voxel order (x fastest), the index of the point nearest
  // the centroid of the voxel's points. Points that are not finite have no voxel. The result is
  // valid until the next call.
  std::span<const std::uint32_t> select(std::span<const Eigen::Vector3f> points,
                                        float inverse_leaf);

 private:
  struct cloud_point_index_idx {
    std::uint64_t voxel;
    std::uint32_t point;
  };

  void indexPoints(std::span<const Eigen::Vector3f> points, float inverse_leaf);
  void sortByVoxel();
  static std::uint32_t nearestToCentroid(std::span<const Eigen::Vector3f> points,
                                         std::span<const cloud_point_index_idx> run);

  std::vector<cloud_point_index_idx> entries_;
  std::vector<cloud_point_index_idx> sort_scratch_;
  std::vector<std::uint32_t> run_starts_;
  std::vector<std::uint32_t> chosen_;
};

// Thins a cloud to one of its own points per cubic voxel; it never invents a point. The result does
// not depend on the number of threads. One caller at a time.
template <typename PointT>
class VoxelFilter {
 public:
  using Cloud = pcl::PointCloud<PointT>;

  explicit VoxelFilter(float leaf_size = 1.0F) { setLeafSize(leaf_size); }

  // The voxel's edge in metres; positive.
  void setLeafSize(float leaf_size) { inverse_leaf_ = 1.0F / leaf_size; }

  // Appends to `output`, which must be another cloud: the first input point, one point per voxel,
  // and the last input point. The two extra copies keep a scan's time span. An empty input leaves
  // `output` as it is.
  void Filter(const Cloud& input, Cloud& output) {
    if (input.empty()) return;
    positions_.clear();
    positions_.reserve(input.size());
    for (const PointT& point : input) positions_.emplace_back(point.x, point.y, point.z);
    const std::span<const std::uint32_t> chosen = selector_.select(positions_, inverse_leaf_);

    output.points.reserve(output.size() + chosen.size() + 2);
    output.points.push_back(input.front());
    for (const std::uint32_t index : chosen) output.points.push_back(input[index]);
    output.points.push_back(input.back());
    output.width = static_cast<std::uint32_t>(output.size());
    output.height = 1;
  }

 private:
  float inverse_leaf_ = 1.0F;
  std::vector<Eigen::Vector3f> positions_;
  VoxelSelector selector_;
};

}  // namespace filter
