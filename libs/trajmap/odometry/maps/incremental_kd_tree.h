#pragma once

#include <condition_variable>
#include <limits>
#include <shared_mutex>
#include <span>
#include <thread>
#include <vector>

#include "libs/trajmap/odometry/maps/kd_node.h"

// A kd-tree that grows point by point, deletes lazily and keeps itself balanced. Small subtrees are
// rebuilt in place. A large one is copied and rebuilt by the tree's own thread while edits and
// searches go on in the old one; the edits are logged and replayed on the new one before the swap.
// An empty tree holds no nodes, and its thread sleeps.
//
// One thread edits; any number may search. Points that are not finite are not stored.
class IncrementalKdTree {
 public:
  struct Neighbour {
    PointXYZIRT point;
    float squared_distance;
  };

  struct RootAlpha {
    float balance_ratio = 0.5F;  // the share of the larger side
    float deleted_ratio = 0.0F;
  };

  // A subtree is rebuilt when more than `delete_criterion` of it is deleted or more than
  // `balance_criterion` lies on one side. `downsample_size` is the edge of the thinning cubes.
  IncrementalKdTree(float delete_criterion, float balance_criterion, float downsample_size);

  void configureTree(float delete_criterion, float balance_criterion, float downsample_size);
  void setDeleteCriterion(float criterion) { delete_criterion_ = criterion; }
  void setBalanceCriterion(float criterion) { balance_criterion_ = criterion; }
  void setDownsampleSize(float size) { downsample_size_ = size; }

  // Replaces the content.
  void Build(std::vector<PointXYZIRT> points);
  // With `downsample`, the cube of each point is left with only the point nearest its centre, and
  // the result counts the insertions; otherwise it is 0.
  int addPoints(std::span<const PointXYZIRT> points, bool downsample);
  // Deletes one stored point for each, if one lies within 1e-6 on every axis.
  void deletePoints(std::span<const PointXYZIRT> points);
  // Returns the number of points deleted.
  int deleteBoxes(std::span<const AxisBox> boxes);
  // Brings back the deleted points in the boxes, except those that thinning deleted or a rebuild
  // has dropped since.
  void restoreBoxes(std::span<const AxisBox> boxes);

  // Up to k points within `max_distance`, nearest first; equally near ones in the order of x.
  void searchNearest(const Eigen::Vector3f& query, int k, std::vector<Neighbour>& out,
                     double max_distance = std::numeric_limits<double>::infinity()) const;
  std::vector<PointXYZIRT> searchRadius(const Eigen::Vector3f& query, float radius) const;
  std::vector<PointXYZIRT> searchBox(const AxisBox& box) const;
  // All live points.
  std::vector<PointXYZIRT> flatten() const;

  int size() const;            // live and deleted points
  int validnum() const;        // live points
  AxisBox tree_range() const;  // of the live points; all zero if there are none
  RootAlpha root_alpha() const;

 private:
  // An edit that reached the subtree being rebuilt.
  struct OperationLogEntry {
    enum class Kind { AddPoint, DeletePoint, DeleteBox, PushDown };

    Kind kind;
    PointXYZIRT point{};
    AxisBox box{};
    bool by_downsampling = false;
  };

  // Within the rebuild target, and in its replacement, nothing is rebuilt and nothing is logged.
  enum class Region { Open, Rebuilding };

  using WriteLock = std::unique_lock<std::shared_mutex>;

  // Edits; the Open region needs the write lock. Each returns how many points it added or deleted.
  int edit(KdNode*& slot, const OperationLogEntry& operation, Region region, int parent_axis);
  int insertAtNode(KdNode& node, const OperationLogEntry& operation, Region region);
  int deleteAtNode(KdNode& node, const OperationLogEntry& operation, Region region);
  int deleteRange(KdNode& node, const OperationLogEntry& operation, Region region);
  void restoreRange(KdNode* node, const AxisBox& box);
  void pushFlagsDown(KdNode& node, Region region);
  int editRoot(const OperationLogEntry& operation);
  int addThinned(const PointXYZIRT& point);

  bool needsRebuild(const KdNode& node) const;
  void Rebuild(KdNode*& slot);
  void rebuildLoop(const std::stop_token& stop);
  void rebuildTarget(WriteLock& lock);
  void replay(std::span<const OperationLogEntry> log, KdNode*& subtree);
  void pushFlagsDownTo(KdNode* node);
  WriteLock lockWhileNoRebuildRuns();

  float delete_criterion_;
  float balance_criterion_;
  float downsample_size_;
  KdNodePool pool_;

  // Searches share it. An edit, the rebuild's copy and its swap each hold it alone. It guards the
  // tree and the four members below.
  mutable std::shared_mutex mutex_;
  KdNode* root_ = nullptr;
  KdNode** rebuild_target_ = nullptr;  // the slot that holds the subtree
  bool rebuild_active_ = false;        // the target has been copied
  std::vector<OperationLogEntry> log_;

  std::condition_variable_any rebuild_changed_;
  std::jthread rebuild_thread_;
};
