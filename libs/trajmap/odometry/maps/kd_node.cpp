/*
 * Builds, summarises, marks and recycles subtrees of the kd-tree. Summaries flow upwards: update
 * reads only the node and its direct children, so children must be finished before their parent.
 * Deletion marks stay at the top node until someone pushes them down. Nodes come from a pool that
 * never frees them, only puts them back on a list for reuse.
 */
#include "libs/trajmap/odometry/maps/kd_node.h"

#include <algorithm>
#include <limits>

namespace {

constexpr float kInfinity = std::numeric_limits<float>::infinity();

int longestAxis(std::span<const PointXYZIRT> points) {
  Eigen::Array3f low = Eigen::Array3f::Constant(kInfinity);
  Eigen::Array3f high = -low;
  for (const PointXYZIRT& point : points) {
    low = low.min(point.getArray3fMap());
    high = high.max(point.getArray3fMap());
  }
  int axis = 0;
  (high - low).maxCoeff(&axis);
  return axis;
}

}  // namespace

float KdNode::sideShare() const {
  const KdNode* side = left != nullptr ? left : right;
  // The size less one counts the nodes below. Only one side is looked at: 3 of 9 nodes on the left
  // give 0.33, and the other side has the remaining 0.67. A leaf gives 0.5, which avoids 0 / 0.
  return side == nullptr ? 0.5F : static_cast<float>(side->size) / static_cast<float>(size - 1);
}

void KdNode::update() {
  size = 1;
  deleted_count = point_deleted ? 1 : 0;
  downsampled_count = point_downsampled ? 1 : 0;
  // The inverted infinite range is neutral under min and max, so a deleted point does not widen
  // the box.
  range_min = point_deleted ? Eigen::Array3f::Constant(kInfinity) : position();
  range_max = point_deleted ? Eigen::Array3f::Constant(-kInfinity) : position();
  for (KdNode* child : {left, right}) {
    if (child == nullptr) continue;
    child->parent = this;
    size += child->size;
    deleted_count += child->deleted_count;
    downsampled_count += child->downsampled_count;
    // deleteSubtree leaves the old range in place, so that of a fully deleted child must not be
    // merged.
    if (child->subtreeDeleted()) continue;
    range_min = range_min.min(child->range_min);
    range_max = range_max.max(child->range_max);
  }
}

void KdNode::deleteSubtree(bool by_downsampling) {
  point_deleted = push_pending = true;
  deleted_count = size;
  // Points thinned earlier keep their count, and so stay beyond restoring even when the whole
  // subtree is deleted for another reason.
  if (!by_downsampling) return;
  point_downsampled = true;
  downsampled_count = size;
}

KdNode* KdNodePool::takeLeaf(const PointXYZIRT& point, int axis) {
  KdNode* node = nullptr;
  {
    const std::lock_guard lock(mutex_);
    // A deque does not move its elements when it grows at the end, so pointers to nodes stay
    // valid.
    if (free_.empty()) free_.push_back(&nodes_.emplace_back());
    node = free_.back();
    free_.pop_back();
  }
  *node = KdNode{.point = point, .axis = axis};
  node->update();
  return node;
}

KdNode* KdNodePool::build(std::span<PointXYZIRT> points) {
  if (points.empty()) return nullptr;
  const int axis = longestAxis(points);
  // For 4 points the middle is index 1, which leaves 1 point on the left and 2 on the right.
  const std::size_t middle = (points.size() - 1) / 2;
  std::ranges::nth_element(points, points.begin() + static_cast<std::ptrdiff_t>(middle), {},
                           [axis](const PointXYZIRT& point) { return point.data[axis]; });
  KdNode* node = takeLeaf(points[middle], axis);
  node->left = build(points.first(middle));
  node->right = build(points.subspan(middle + 1));
  node->update();
  return node;
}

void KdNodePool::releaseSubtree(KdNode* top) {
  if (top == nullptr) return;
  releaseSubtree(top->left);
  releaseSubtree(top->right);
  // The node is given back last, after its children were read, since takeLeaf may overwrite it at
  // once from another thread. Locking after the recursion also keeps the mutex from being taken
  // twice.
  const std::lock_guard lock(mutex_);
  free_.push_back(top);
}

void appendLivePoints(const KdNode* top, std::vector<PointXYZIRT>& out) {
  if (top == nullptr || top->subtreeDeleted()) return;
  if (!top->point_deleted) out.push_back(top->point);
  appendLivePoints(top->left, out);
  appendLivePoints(top->right, out);
}
