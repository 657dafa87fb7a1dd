// How IncrementalKdTree keeps itself balanced.
#include <mutex>
#include <utility>

#include "libs/trajmap/odometry/maps/incremental_kd_tree.h"

namespace {

constexpr int kMaxNodesNeverRebuilt = 10;
constexpr int kMinNodesInBackground = 1500;

// The rest of the log is replayed with the tree locked once it is this short, or after this many
// rounds in which the edits outran the replay.
constexpr std::size_t kMaxLockedReplay = 64;
constexpr int kMaxReplayRounds = 16;

}  // namespace

bool IncrementalKdTree::needsRebuild(const KdNode& node) const {
  if (node.size <= kMaxNodesNeverRebuilt) return false;
  const float deleted = static_cast<float>(node.deleted_count) / static_cast<float>(node.size);
  const float share = node.sideShare();
  return deleted > delete_criterion_ || share > balance_criterion_ ||
         share < 1.0F - balance_criterion_;
}

// The target cannot shrink, so the nodes above it are too large to be rebuilt in place and its slot
// stays where it is.
void IncrementalKdTree::Rebuild(KdNode*& slot) {
  if (slot->size >= kMinNodesInBackground) {
    if (rebuild_active_) return;
    if (rebuild_target_ == nullptr || slot->size > (*rebuild_target_)->size) {
      rebuild_target_ = &slot;
      rebuild_changed_.notify_all();
    }
    return;
  }
  std::vector<PointXYZIRT> points;
  appendLivePoints(slot, points);
  pool_.releaseSubtree(slot);
  slot = pool_.build(points);
}

IncrementalKdTree::WriteLock IncrementalKdTree::lockWhileNoRebuildRuns() {
  WriteLock lock(mutex_);
  rebuild_changed_.wait(lock, [this] { return !rebuild_active_; });
  return lock;
}

void IncrementalKdTree::rebuildLoop(const std::stop_token& stop) {
  WriteLock lock(mutex_);
  while (rebuild_changed_.wait(lock, stop, [this] { return rebuild_target_ != nullptr; })) {
    rebuildTarget(lock);
  }
}

void IncrementalKdTree::rebuildTarget(WriteLock& lock) {
  KdNode*& slot = *rebuild_target_;
  KdNode* const old = slot;
  std::vector<PointXYZIRT> points;
  appendLivePoints(old, points);
  rebuild_active_ = true;

  lock.unlock();
  KdNode* rebuilt = pool_.build(points);
  lock.lock();
  for (int round = 0; round < kMaxReplayRounds && log_.size() > kMaxLockedReplay; ++round) {
    const std::vector<OperationLogEntry> edits = std::exchange(log_, {});
    lock.unlock();
    replay(edits, rebuilt);
    lock.lock();
  }

  // A deletion that still waits above the target has to reach the log before the summaries of
  // those nodes are worked out again.
  pushFlagsDownTo(old->parent);
  replay(std::exchange(log_, {}), rebuilt);
  slot = rebuilt;
  for (KdNode* above = old->parent; above != nullptr; above = above->parent) above->update();
  rebuild_target_ = nullptr;
  rebuild_active_ = false;
  rebuild_changed_.notify_all();

  lock.unlock();
  pool_.releaseSubtree(old);
  lock.lock();
}

void IncrementalKdTree::replay(std::span<const OperationLogEntry> log, KdNode*& subtree) {
  for (const OperationLogEntry& operation : log) edit(subtree, operation, Region::Rebuilding, 0);
}

void IncrementalKdTree::pushFlagsDownTo(KdNode* node) {
  if (node == nullptr) return;
  pushFlagsDownTo(node->parent);
  pushFlagsDown(*node, Region::Open);
}
