#pragma once

#include <pcl/octree/octree_search.h>

// The templates' bodies, which the library carries only for its own point types.
#include <Eigen/Core>
#include <algorithm>
#include <cmath>
#include <pcl/octree/impl/octree_base.hpp>
#include <pcl/octree/impl/octree_pointcloud.hpp>
#include <pcl/octree/impl/octree_search.hpp>
#include <vector>

// An octree over a cloud that also answers which points lie inside a closed cylinder. Fill it
// through the base (setInputCloud, then addPointsFromInputCloud) before any query; a new cloud
// needs a fresh tree. Any number of threads may query a filled tree at once.
template <typename PointT, typename LeafContainerT = pcl::octree::OctreeContainerPointIndices,
          typename BranchContainerT = pcl::octree::OctreeContainerEmpty>
class CylindricalPointCloudSearch
    : public pcl::octree::OctreePointCloudSearch<PointT, LeafContainerT, BranchContainerT> {
  using Base = pcl::octree::OctreePointCloudSearch<PointT, LeafContainerT, BranchContainerT>;
  using BranchNode = typename Base::BranchNode;
  using LeafNode = typename Base::LeafNode;

 public:
  explicit CylindricalPointCloudSearch(double resolution) : Base(resolution) {}
  ~CylindricalPointCloudSearch() override = default;

  // Appends to `indices` every point inside the cylinder between the end-face centres a and b with
  // the given radius; points on its surface count. Leaf by leaf in depth-first child order, and at
  // most `max_count` of them unless that is 0.
  void cylinderSearch(const Eigen::Vector3f& a, const Eigen::Vector3f& b, double radius,
                      std::vector<int>& indices, unsigned max_count = 0) const {
    if (this->root_node_ == nullptr || this->leaf_count_ == 0) return;
    const pcl::octree::OctreeKey key(0, 0, 0);
    getNeighborsWithinCylinderRecursive(a, b, radius, this->root_node_, key, 1, indices, max_count);
  }

 private:
  void getNeighborsWithinCylinderRecursive(const Eigen::Vector3f& a, const Eigen::Vector3f& b,
                                           double radius, const BranchNode* node,
                                           const pcl::octree::OctreeKey& key, unsigned depth,
                                           std::vector<int>& indices, unsigned max_count) const {
    Eigen::Vector3f low;
    Eigen::Vector3f high;
    for (int axis = 0; axis < 3; ++axis) {
      low[axis] =
          std::min(static_cast<float>(a[axis] - radius), static_cast<float>(b[axis] - radius));
      high[axis] =
          std::max(static_cast<float>(a[axis] + radius), static_cast<float>(b[axis] + radius));
    }
    const unsigned tree_depth = this->octree_depth_;
    const double side = this->resolution_ * std::pow(2.0, static_cast<double>(tree_depth) - depth);
    const double minimum[3] = {this->min_x_, this->min_y_, this->min_z_};

    const Eigen::Vector3d a_d = a.cast<double>();
    const Eigen::Vector3d b_d = b.cast<double>();
    const Eigen::Vector3d axis = b_d - a_d;
    const double axis_length = axis.norm();

    for (unsigned char child = 0; child < 8; ++child) {
      if (!this->branchHasChild(*node, child)) continue;
      pcl::octree::OctreeKey child_key;
      child_key.x = (key.x << 1) + ((child >> 2) & 1);
      child_key.y = (key.y << 1) + ((child >> 1) & 1);
      child_key.z = (key.z << 1) + (child & 1);
      const unsigned coordinates[3] = {child_key.x, child_key.y, child_key.z};
      bool apart = false;
      for (int i = 0; i < 3 && !apart; ++i) {
        const auto box_low = static_cast<float>(minimum[i] + side * coordinates[i]);
        const auto box_high = static_cast<float>(minimum[i] + side * (coordinates[i] + 1));
        apart = high[i] < box_low || low[i] > box_high;
      }
      if (apart) continue;

      const auto* child_node = this->getBranchChildPtr(*node, child);
      if (child_node->getNodeType() == pcl::octree::BRANCH_NODE) {
        getNeighborsWithinCylinderRecursive(a, b, radius,
                                            static_cast<const BranchNode*>(child_node), child_key,
                                            depth + 1, indices, max_count);
        if (max_count != 0 && indices.size() >= max_count) return;
        continue;
      }
      const auto* leaf = static_cast<const LeafNode*>(child_node);
      pcl::Indices held;
      (*leaf)->getPointIndices(held);
      for (const int index : held) {
        const PointT& point = this->getPointByIndex(index);
        const Eigen::Vector3d q(point.x, point.y, point.z);
        const Eigen::Vector3d from_a = q - a_d;
        const bool inside = from_a.dot(axis) >= 0 && (q - b_d).dot(axis) <= 0 &&
                            from_a.cross(axis).norm() <= radius * axis_length;
        if (!inside) continue;
        indices.push_back(index);
        if (max_count != 0 && indices.size() >= max_count) return;
      }
    }
  }
};
