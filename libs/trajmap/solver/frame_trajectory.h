#pragma once

#include <trajmap/pose_types.h>

#include <mutex>
#include <optional>
#include <utility>
#include <vector>

namespace SLAM {

// One pose per map frame. Control points are taken from it while it grows, so any thread may call.
class FrameTrajectory {
 public:
  void append(const PoseNode& node) {
    const std::lock_guard lock(mutex_);
    nodes_.push_back(node);
  }

  void removeLast() {
    const std::lock_guard lock(mutex_);
    nodes_.pop_back();
  }

  void assign(std::vector<PoseNode> nodes) {
    const std::lock_guard lock(mutex_);
    nodes_ = std::move(nodes);
  }

  std::optional<PoseNode> last() const {
    const std::lock_guard lock(mutex_);
    return nodes_.empty() ? std::nullopt : std::optional(nodes_.back());
  }

  std::vector<PoseNode> nodes() const {
    const std::lock_guard lock(mutex_);
    return nodes_;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<PoseNode> nodes_;
};

}  // namespace SLAM
