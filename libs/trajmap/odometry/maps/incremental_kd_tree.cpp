// The edits of IncrementalKdTree.
#include "libs/trajmap/odometry/maps/incremental_kd_tree.h"

#include <mutex>

namespace {

// This tolerance holds for each axis separately, not for the distance.
constexpr float kSameWithinM = 1e-6F;

bool isFinite(const PointXYZIRT& point) { return point.getArray3fMap().allFinite(); }

bool samePlace(const PointXYZIRT& a, const PointXYZIRT& b) {
  return ((a.getArray3fMap() - b.getArray3fMap()).abs() < kSameWithinM).all();
}

}  // namespace

IncrementalKdTree::IncrementalKdTree(float delete_criterion, float balance_criterion,
                                     float downsample_size)
    : delete_criterion_(delete_criterion),
      balance_criterion_(balance_criterion),
      downsample_size_(downsample_size),
      rebuild_thread_([this](const std::stop_token& stop) { rebuildLoop(stop); }) {}

void IncrementalKdTree::configureTree(float delete_criterion, float balance_criterion,
                                      float downsample_size) {
  setDeleteCriterion(delete_criterion);
  setBalanceCriterion(balance_criterion);
  setDownsampleSize(downsample_size);
}

void IncrementalKdTree::Build(std::vector<PointXYZIRT> points) {
  // A NaN coordinate compares false with everything and would break the partition around the
  // median.
  std::erase_if(points, [](const PointXYZIRT& point) { return !isFinite(point); });
  const WriteLock lock = lockWhileNoRebuildRuns();
  // The target slot may lie inside a node that is released next, so a waiting rebuild is called
  // off first.
  rebuild_target_ = nullptr;
  pool_.releaseSubtree(root_);
  root_ = pool_.build(points);
}

int IncrementalKdTree::addPoints(std::span<const PointXYZIRT> points, bool downsample) {
  int inserted = 0;
  for (const PointXYZIRT& point : points) {
    if (!isFinite(point)) continue;
    if (downsample) {
      inserted += addThinned(point);
    } else {
      // The return value is dropped here on purpose of the contract: only thinned insertions are
      // counted.
      editRoot({.kind = OperationLogEntry::Kind::AddPoint, .point = point});
    }
  }
  return inserted;
}

int IncrementalKdTree::addThinned(const PointXYZIRT& point) {
  // With cubes of 0.5, x = 1.3 gives the corner 1.0, the centre 1.25 and the half-open range from
  // 1.0 to 1.5, so neighbouring cubes share no point.
  const Eigen::Array3f corner =
      (point.getArray3fMap() / downsample_size_).floor() * downsample_size_;
  const AxisBox cube{corner, corner + downsample_size_};
  const Eigen::Vector3f centre = corner + downsample_size_ / 2;
  const auto offset = [&](const PointXYZIRT& p) {
    return (p.getVector3fMap() - centre).squaredNorm();
  };

  const std::vector<PointXYZIRT> stored = searchBox(cube);
  PointXYZIRT kept = point;
  for (const PointXYZIRT& other : stored) {
    // The strict comparison lets the new point win a tie against a stored one.
    if (offset(other) < offset(kept)) kept = other;
  }
  // With one stored point that is nearer the centre, the cube is already as it should be. With two
  // or more, the cube is cleared even if a stored point wins, so that one remains; the call then
  // returns 1 although the new point was dropped.
  if (stored.size() <= 1 && !samePlace(kept, point)) return 0;

  if (!stored.empty()) {
    // The mark for downsampling makes the deletion final: restoreRange leaves such points deleted.
    editRoot({.kind = OperationLogEntry::Kind::DeleteBox, .box = cube, .by_downsampling = true});
  }
  return editRoot({.kind = OperationLogEntry::Kind::AddPoint, .point = kept});
}

void IncrementalKdTree::deletePoints(std::span<const PointXYZIRT> points) {
  for (const PointXYZIRT& point : points) {
    editRoot({.kind = OperationLogEntry::Kind::DeletePoint, .point = point});
  }
}

int IncrementalKdTree::deleteBoxes(std::span<const AxisBox> boxes) {
  int deleted = 0;
  for (const AxisBox& box : boxes) {
    deleted += editRoot({.kind = OperationLogEntry::Kind::DeleteBox, .box = box});
  }
  return deleted;
}

void IncrementalKdTree::restoreBoxes(std::span<const AxisBox> boxes) {
  // A running rebuild has not copied the deleted points and would lose them again at its swap.
  const WriteLock lock = lockWhileNoRebuildRuns();
  for (const AxisBox& box : boxes) restoreRange(root_, box);
}

int IncrementalKdTree::editRoot(const OperationLogEntry& operation) {
  // A new leaf takes the axis after its parent's, so (2 + 1) % 3 = 0 makes the first node of an
  // empty tree split on x.
  constexpr int kAxisBeforeX = 2;
  const WriteLock lock(mutex_);
  return edit(root_, operation, Region::Open, kAxisBeforeX);
}

// The slot is passed by reference so that a new leaf can be hooked into its parent, or into the
// root, and so that Rebuild can be handed the place and not just the node.
int IncrementalKdTree::edit(KdNode*& slot, const OperationLogEntry& operation, Region region,
                            int parent_axis) {
  using enum OperationLogEntry::Kind;
  // The address of the slot is compared, because the node in it may change. An edit is logged
  // once, on entry; further down the region is Rebuilding, which stops both a second entry and a
  // nested rebuild. Before the copy is made nothing needs logging, as the copy will contain the
  // edit.
  if (region == Region::Open && &slot == rebuild_target_) {
    if (rebuild_active_) log_.push_back(operation);
    region = Region::Rebuilding;
  }
  if (slot == nullptr) {
    if (operation.kind != AddPoint) return 0;
    slot = pool_.takeLeaf(operation.point, (parent_axis + 1) % 3);
    return 1;
  }
  if (operation.kind == PushDown) {
    // Marks move down one level per push: the child becomes pending in turn and passes them on
    // when an edit goes below it.
    slot->deleteSubtree(operation.by_downsampling);
    return 0;
  }
  // Insertions go on into a deleted subtree, since a live point can be added there; deletions have
  // nothing left to find.
  if (operation.kind != AddPoint && slot->subtreeDeleted()) return 0;

  const int changed = operation.kind == AddPoint      ? insertAtNode(*slot, operation, region)
                      : operation.kind == DeletePoint ? deleteAtNode(*slot, operation, region)
                                                      : deleteRange(*slot, operation, region);
  // A subtree that was deleted in one stroke keeps its nodes for now, and can still be restored.
  if (changed == 0 || slot->push_pending) return changed;
  // While a push is pending the children still carry their old counts, and update would take them
  // for live again; hence the return above.
  slot->update();
  // This runs while the recursion unwinds, so lower subtrees are checked before the ones that
  // contain them.
  if (region == Region::Open && needsRebuild(*slot)) Rebuild(slot);
  return changed;
}

int IncrementalKdTree::insertAtNode(KdNode& node, const OperationLogEntry& operation,
                                    Region region) {
  // The old points must be marked one by one before a live one joins them; otherwise a later push
  // would delete the new point too.
  pushFlagsDown(node, region);
  // A point on the split plane goes right.
  const bool goes_left = operation.point.data[node.axis] < node.point.data[node.axis];
  return edit(goes_left ? node.left : node.right, operation, region, node.axis);
}

int IncrementalKdTree::deleteAtNode(KdNode& node, const OperationLogEntry& operation,
                                    Region region) {
  // No marks are pushed down here or in deleteRange: only a subtree without live points has them
  // pending, and edit has turned back at those.
  if (!node.point_deleted && samePlace(node.point, operation.point)) {
    node.point_deleted = true;
    return 1;
  }
  // Building may put points with the node's own coordinate on either side.
  const float beyond_split = operation.point.data[node.axis] - node.point.data[node.axis];
  // With the split at 2.0, a point at 3.0 is looked for on the right only, and one at 2.0 on the
  // right and then, if nothing was deleted, on the left. At most one stored point goes.
  if (beyond_split > -kSameWithinM && edit(node.right, operation, region, node.axis) > 0) return 1;
  return beyond_split < kSameWithinM ? edit(node.left, operation, region, node.axis) : 0;
}

int IncrementalKdTree::deleteRange(KdNode& node, const OperationLogEntry& operation,
                                   Region region) {
  if (node.rangeMisses(operation.box)) return 0;
  if (node.rangeInside(operation.box)) {
    // The live count is taken first because deleteSubtree sets deleted_count to size. Of 10 nodes
    // with 3 deleted before, 7 are reported.
    const int live = node.size - node.deleted_count;
    node.deleteSubtree(operation.by_downsampling);
    return live;
  }
  int deleted = 0;
  if (!node.point_deleted && operation.box.contains(node.position())) {
    node.point_deleted = true;
    node.point_downsampled = operation.by_downsampling;
    ++deleted;
  }
  deleted += edit(node.left, operation, region, node.axis);
  return deleted + edit(node.right, operation, region, node.axis);
}

// The ranges cover only live points, so the split planes guide the way here.
void IncrementalKdTree::restoreRange(KdNode* node, const AxisBox& box) {
  // Equal counts mean that nothing below can be restored, either because all is live or because
  // only thinning deleted points.
  if (node == nullptr || node->deleted_count == node->downsampled_count) return;
  pushFlagsDown(*node, Region::Open);
  // A live point stays live, a thinned one stays deleted, and one deleted otherwise comes back.
  if (box.contains(node->position())) node->point_deleted = node->point_downsampled;
  const float split = node->point.data[node->axis];
  // Points with the split coordinate may lie on the left after a build, hence <=. The upper face
  // is outside the box, so the right side needs a strict >.
  if (box.box_min[node->axis] <= split) restoreRange(node->left, box);
  if (box.box_max[node->axis] > split) restoreRange(node->right, box);
  node->update();
}

void IncrementalKdTree::pushFlagsDown(KdNode& node, Region region) {
  if (!node.push_pending) return;
  node.push_pending = false;
  // If only some points were thinned, say 2 of 5, the children are marked as plainly deleted and
  // keep their own thinning marks, so the other 3 can still be restored.
  const OperationLogEntry push{.kind = OperationLogEntry::Kind::PushDown,
                               .by_downsampling = node.downsampled_count == node.size};
  edit(node.left, push, region, node.axis);
  edit(node.right, push, region, node.axis);
}
