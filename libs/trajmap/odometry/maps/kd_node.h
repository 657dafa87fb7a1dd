// The nodes of IncrementalKdTree and what can be done to a subtree without knowing of rebuilds.
#pragma once

#include <trajmap/point_types.h>

#include <Eigen/Core>
#include <deque>
#include <mutex>
#include <span>
#include <vector>

// Half-open: the lower faces belong to it and the upper ones do not.
struct AxisBox {
  bool contains(const Eigen::Array3f& point) const {
    return (box_min <= point).all() && (point < box_max).all();
  }

  Eigen::Array3f box_min = Eigen::Array3f::Zero();
  Eigen::Array3f box_max = Eigen::Array3f::Zero();
};

// One point and the summary of the subtree below it.
//
// Deleting a whole subtree marks only its top node and sets `push_pending`; an edit hands the marks
// to the children before it goes below. Such a node has no live point, so searches stop at it and
// never have to write.
struct KdNode {
  Eigen::Array3f position() const { return point.getArray3fMap(); }
  bool subtreeDeleted() const { return deleted_count == size; }
  bool rangeInside(const AxisBox& box) const {
    return (box.box_min <= range_min).all() && (range_max < box.box_max).all();
  }
  bool rangeMisses(const AxisBox& box) const {
    return (box.box_max <= range_min).any() || (range_max < box.box_min).any();
  }
  // The share of the nodes below this one that lies on one side.
  float sideShare() const;

  // Works the summary out from the node's own point and its children's summaries.
  void update();
  void deleteSubtree(bool by_downsampling);

  PointXYZIRT point;
  int axis = 0;
  int size = 1;
  int deleted_count = 0;
  int downsampled_count = 0;  // those of the deleted points that cannot be restored
  bool point_deleted = false;
  bool point_downsampled = false;
  bool push_pending = false;
  Eigen::Array3f range_min;  // of the live points
  Eigen::Array3f range_max;
  KdNode* left = nullptr;
  KdNode* right = nullptr;
  KdNode* parent = nullptr;
};

// Owns the nodes of one tree, grows on demand and reuses what is given back. Thread-safe.
class KdNodePool {
 public:
  KdNode* takeLeaf(const PointXYZIRT& point, int axis);
  // A balanced subtree of the points, which it reorders; null for none.
  KdNode* build(std::span<PointXYZIRT> points);
  void releaseSubtree(KdNode* top);

 private:
  std::mutex mutex_;
  std::deque<KdNode> nodes_;
  std::vector<KdNode*> free_;
};

// Appends the subtree's live points, each node before its children.
void appendLivePoints(const KdNode* top, std::vector<PointXYZIRT>& out);
