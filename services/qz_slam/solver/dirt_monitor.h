#pragma once

#include <atomic>

namespace qz::laser {

// Whether the lidar's window needs cleaning. Thread-safe.
class DirtMonitor {
 public:
  static constexpr int kPeriodSeconds = 10;

  // Takes the share of the window that is blocked. What is no share counts as clean.
  void update(double ratio);

  void laser_slam_dirt_state_reset() { dirty_ = false; }
  bool laser_slam_get_dirt_flag() const { return dirty_; }

 private:
  std::atomic<bool> dirty_ = false;
};

}  // namespace qz::laser
