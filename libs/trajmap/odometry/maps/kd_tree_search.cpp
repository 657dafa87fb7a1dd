// The searches of IncrementalKdTree.
#include <algorithm>
#include <tuple>
#include <utility>

#include "libs/trajmap/odometry/maps/incremental_kd_tree.h"

namespace {

using Neighbour = IncrementalKdTree::Neighbour;

bool hasLivePoints(const KdNode* node) { return node != nullptr && !node->subtreeDeleted(); }

// The result is a lower bound on the distance from the query to any point below the node, so whole
// subtrees can be skipped. On each axis it takes the gap to the nearer face, or 0 between the
// faces: for a range of 2 to 5 and a query at 7, max(2 - 7, 7 - 5, 0) = 2 adds 4. Infinity for a
// subtree without live points sorts it behind its sibling.
float squaredDistanceToRange(const KdNode* node, const Eigen::Array3f& query) {
  if (!hasLivePoints(node)) return std::numeric_limits<float>::infinity();
  return (node->range_min - query).max(query - node->range_max).max(0.0F).matrix().squaredNorm();
}

float squaredDistanceToPoint(const KdNode& node, const Eigen::Array3f& query) {
  return (node.position() - query).matrix().squaredNorm();
}

// Equal distances are ordered by x, so the order of such neighbours does not depend on the heap's
// history unless their x is equal too.
bool nearer(const Neighbour& a, const Neighbour& b) {
  return std::tie(a.squared_distance, a.point.x) < std::tie(b.squared_distance, b.point.x);
}

struct NearestSearch {
  // Serves both for a point's own distance and for the lower bound of a range. The limit itself
  // still counts, but a full heap is entered only by something strictly nearer than its farthest
  // point. `k` must be at least 1, or front() would be read from an empty heap.
  bool wanted(float squared_distance) const {
    return squared_distance <= squared_limit &&
           (heap.size() < k || squared_distance < heap.front().squared_distance);
  }

  void offer(const KdNode& node) {
    const float squared_distance = squaredDistanceToPoint(node, query);
    if (!wanted(squared_distance)) return;
    if (heap.size() == k) {
      std::ranges::pop_heap(heap, nearer);
      heap.pop_back();
    }
    heap.push_back({node.point, squared_distance});
    std::ranges::push_heap(heap, nearer);
  }

  void visit(const KdNode* node, float range_distance) {
    // The check for live points is needed besides the bound, because with an infinite limit even
    // an infinite distance is wanted while the heap has room.
    if (!hasLivePoints(node) || !wanted(range_distance)) return;
    if (!node->point_deleted) offer(*node);
    std::pair first(node->left, squaredDistanceToRange(node->left, query));
    std::pair second(node->right, squaredDistanceToRange(node->right, query));
    // The nearer side goes first, since its points may tighten the heap enough for the other side
    // to be skipped. That side's bound is tested only when its own visit starts, against the heap
    // as it is by then.
    if (second.second < first.second) std::swap(first, second);
    visit(first.first, first.second);
    visit(second.first, second.second);
  }

  Eigen::Array3f query;
  std::size_t k;
  double squared_limit;
  std::vector<Neighbour>& heap;  // the farthest on top
};

void collectInRadius(const KdNode* node, const Eigen::Array3f& query, float squared_radius,
                     std::vector<PointXYZIRT>& out) {
  if (!hasLivePoints(node) || squaredDistanceToRange(node, query) > squared_radius) return;
  if (!node->point_deleted && squaredDistanceToPoint(*node, query) <= squared_radius) {
    out.push_back(node->point);
  }
  collectInRadius(node->left, query, squared_radius, out);
  collectInRadius(node->right, query, squared_radius, out);
}

void collectInRange(const KdNode* node, const AxisBox& box, std::vector<PointXYZIRT>& out) {
  if (!hasLivePoints(node) || node->rangeMisses(box)) return;
  // A range wholly inside the box needs no test per point, so the subtree is copied as it is.
  if (node->rangeInside(box)) return appendLivePoints(node, out);
  if (!node->point_deleted && box.contains(node->position())) out.push_back(node->point);
  collectInRange(node->left, box, out);
  collectInRange(node->right, box, out);
}

}  // namespace

// `out` itself is the heap during the search, which avoids a second buffer; sort_heap finally
// turns it into nearest first. A `k` below 1 leaves it empty. The shared lock lets other searches
// run but keeps writers out during the walk.
void IncrementalKdTree::searchNearest(const Eigen::Vector3f& query, int k,
                                      std::vector<Neighbour>& out, double max_distance) const {
  out.clear();
  if (k < 1) return;
  NearestSearch search{query, static_cast<std::size_t>(k), max_distance * max_distance, out};
  const std::shared_lock lock(mutex_);
  search.visit(root_, squaredDistanceToRange(root_, query));
  std::ranges::sort_heap(out, nearer);
}

std::vector<PointXYZIRT> IncrementalKdTree::searchRadius(const Eigen::Vector3f& query,
                                                         float radius) const {
  std::vector<PointXYZIRT> found;
  const std::shared_lock lock(mutex_);
  collectInRadius(root_, query, radius * radius, found);
  return found;
}

std::vector<PointXYZIRT> IncrementalKdTree::searchBox(const AxisBox& box) const {
  std::vector<PointXYZIRT> found;
  const std::shared_lock lock(mutex_);
  collectInRange(root_, box, found);
  return found;
}

std::vector<PointXYZIRT> IncrementalKdTree::flatten() const {
  std::vector<PointXYZIRT> points;
  const std::shared_lock lock(mutex_);
  appendLivePoints(root_, points);
  return points;
}

// Counts deleted points that still have a node, so it falls only when a rebuild drops them;
// validnum() leaves them out.
int IncrementalKdTree::size() const {
  const std::shared_lock lock(mutex_);
  return root_ == nullptr ? 0 : root_->size;
}

int IncrementalKdTree::validnum() const {
  const std::shared_lock lock(mutex_);
  return root_ == nullptr ? 0 : root_->size - root_->deleted_count;
}

AxisBox IncrementalKdTree::tree_range() const {
  const std::shared_lock lock(mutex_);
  return hasLivePoints(root_) ? AxisBox{root_->range_min, root_->range_max} : AxisBox{};
}

// The larger side's share is reported, whichever side it is: 0.3 and 0.7 both give 0.7, and 0.5 is
// perfect balance.
IncrementalKdTree::RootAlpha IncrementalKdTree::root_alpha() const {
  const std::shared_lock lock(mutex_);
  if (root_ == nullptr) return {};
  const float share = root_->sideShare();
  return {std::max(share, 1.0F - share),
          static_cast<float>(root_->deleted_count) / static_cast<float>(root_->size)};
}
