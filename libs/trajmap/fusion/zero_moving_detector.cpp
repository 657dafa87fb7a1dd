/*
 * Turns a run of RTK-fixed measures into a motion state, and finds long stays in a separate window
 * of pose pairs. Pushing a measure just updates the run; the flags change when
 * `evaluateZeroMoving` is called, which judges the horizontal extent of the run. The first move is
 * latched, and standstill is considered from the next call on. The search for stays uses neither
 * the run nor the flags.
 */
#include "libs/trajmap/fusion/zero_moving_detector.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "libs/trajmap/core/log.h"

void ZeroMovingDetector::pushNewMeasure(const SLAM::PoseNode& pose, const SLAM::GNSSNode& gnss) {
  measureDeque_.emplace_back(pose, gnss);
  while (measureDeque_.size() > static_cast<std::size_t>(minMeasureSize_)) {
    measureDeque_.pop_front();
  }
  // Searching from the newest end finds the latest non-fixed measure first; it goes together with
  // everything older, so what remains is unbroken.
  for (std::size_t i = measureDeque_.size(); i-- > 0;) {
    if (measureDeque_[i].second.solutionType != kRtkFixed) {
      measureDeque_.erase(measureDeque_.begin(), measureDeque_.begin() + i + 1);
      break;
    }
  }
}

double ZeroMovingDetector::spread() const {
  if (measureDeque_.empty()) return 0;
  double min_x = std::numeric_limits<double>::max();
  double min_y = min_x;
  double max_x = std::numeric_limits<double>::lowest();
  double max_y = max_x;
  for (const auto& [pose, gnss] : measureDeque_) {
    min_x = std::min(min_x, pose.pose.translation.x());
    max_x = std::max(max_x, pose.pose.translation.x());
    min_y = std::min(min_y, pose.pose.translation.y());
    max_y = std::max(max_y, pose.pose.translation.y());
  }
  return std::hypot(max_x - min_x, max_y - min_y);
}

bool ZeroMovingDetector::evaluateZeroMoving(int& progress) {
  SLAM_LOG_INFO << "[FusedPoseEstimator] evaluateZeroMoving: measureDeque_.size() = "
                << measureDeque_.size() << ", flagFirstMove_ = " << int{flagFirstMove_}
                << ", flagIsZeroMoving_ = " << int{flagIsZeroMoving_};
  const double max_dis_xy = spread();
  const int raw = static_cast<int>(max_dis_xy * 100 / firstMoveDistance_);
  // Halving maps raw 0 to 99 onto 50 to 99, so 100 appears only once the full distance is reached:
  // 1 m of 5 is raw 20 and gives 60.
  const int value = raw <= 99 ? raw / 2 + 50 : 100;
  SLAM_LOG_INFO << "[FusedPoseEstimator] evaluateZeroMoving: maxDisXY = " << max_dis_xy
                << ", progress = " << value;
  if (!flagFirstMove_) {
    progress = value;
    if (value == 100) flagFirstMove_ = true;
    return flagFirstMove_;
  }
  progress = 100;
  if (measureDeque_.size() < static_cast<std::size_t>(minMeasureSize_)) {
    flagIsZeroMoving_ = false;
  } else if (max_dis_xy < zeroMovingMaxDisXY_) {
    flagIsZeroMoving_ = true;
    progress = value;
    if (value == 100) flagIsZeroMoving_ = false;
  } else if (flagIsZeroMoving_) {
    progress = value;
    if (value == 100) flagIsZeroMoving_ = false;
  }
  return true;
}

int ZeroMovingDetector::updateZuptPoseCoupleMap(const Window& window, Couples& couples) const {
  if (window.size() < 2) return 0;
  const WindowEntry& newest = window.back();
  const WindowEntry* start = nullptr;
  double duration = 0;
  // Walks back from the entry before the newest and stops at the first one out of reach, so an
  // earlier visit to the same place isn't joined to this stay.
  for (std::size_t i = window.size() - 1; i-- > 0;) {
    const WindowEntry& entry = window[i];
    if ((entry.first.pose.translation - newest.first.pose.translation).norm() > zuptMaxDistance_) {
      break;
    }
    start = &entry;
    duration = std::max(duration, newest.first.time - entry.first.time);
  }
  // The couples point into `window`, so they hold only while those entries exist. The same start
  // met again gets the new end instead of a second couple.
  if (start != nullptr && duration > zuptMinDuration_) couples[start] = &newest;
  return static_cast<int>(couples.size());
}
