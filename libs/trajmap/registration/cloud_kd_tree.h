#pragma once

#include <pcl/point_cloud.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <memory>
#include <nanoflann.hpp>
#include <numeric>
#include <stdexcept>
#include <utility>
#include <vector>

// Exact nearest-neighbour search in a cloud, which must not change while the tree is in use.
// Searches may run in several threads at once.
template <typename PointT>
class CloudKdTree {
 public:
  using CloudConstPtr = typename pcl::PointCloud<PointT>::ConstPtr;

  // Builds the tree over the cloud's finite points. Throws std::runtime_error if there are none,
  // and is then empty.
  void setInputCloud(const CloudConstPtr& cloud) {
    std::vector<int> all(cloud->size());
    std::iota(all.begin(), all.end(), 0);
    setInputCloud(cloud, std::move(all));
  }

  // The same over the listed points only.
  void setInputCloud(const CloudConstPtr& cloud, std::vector<int> indices) {
    built_.reset();
    std::erase_if(indices, [&](int index) { return !isFinite((*cloud)[index]); });
    if (indices.empty()) {
      throw std::runtime_error("[nanoflann] computeBoundingBox() called but no data points found.");
    }
    built_ = std::make_unique<Built>(CloudAdaptor{cloud, std::move(indices)});
  }

  // The cloud that the tree was built on, or null.
  CloudConstPtr getInputCloud() const { return built_ ? built_->adaptor.cloud : nullptr; }

  // The cloud indices and squared distances of the k nearest points, nearest first; fewer if the
  // tree holds fewer, none for a point that is not finite. Returns their number.
  int nearestKSearch(const PointT& point, int k, std::vector<int>& indices,
                     std::vector<float>& squared_distances) const {
    std::size_t found = 0;
    if (built_ && k > 0 && isFinite(point)) {
      indices.resize(k);
      squared_distances.resize(k);
      const float query[3] = {point.x, point.y, point.z};
      found = built_->tree.knnSearch(query, k, indices.data(), squared_distances.data());
    }
    indices.resize(found);
    squared_distances.resize(found);
    for (int& index : indices) index = built_->adaptor.indices[index];
    return static_cast<int>(found);
  }

 private:
  static constexpr std::size_t kMaxLeafPoints = 10;

  static bool isFinite(const PointT& p) {
    return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z);
  }

  struct CloudAdaptor {
    CloudConstPtr cloud;
    std::vector<int> indices;

    std::size_t kdtree_get_point_count() const { return indices.size(); }
    float kdtree_get_pt(std::size_t i, std::size_t dimension) const {
      const PointT& point = (*cloud)[indices[i]];
      return dimension == 0 ? point.x : dimension == 1 ? point.y : point.z;
    }
    template <typename Box>
    bool kdtree_get_bbox(Box& /*box*/) const {
      return false;
    }
  };

  using Metric = nanoflann::L2_Simple_Adaptor<float, CloudAdaptor, float, int>;
  using Tree = nanoflann::KDTreeSingleIndexAdaptor<Metric, CloudAdaptor, 3, int>;

  // The tree refers to its adaptor, so the two stay together at one address.
  struct Built {
    explicit Built(CloudAdaptor source)
        : adaptor(std::move(source)),
          tree(3, adaptor, nanoflann::KDTreeSingleIndexAdaptorParams(kMaxLeafPoints)) {}

    CloudAdaptor adaptor;
    Tree tree;
  };

  std::unique_ptr<Built> built_;
};
