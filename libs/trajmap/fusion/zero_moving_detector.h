#pragma once

#include <deque>
#include <unordered_map>
#include <utility>

#include "libs/trajmap/core/constraints.h"

// Watches the recent SLAM poses paired with RTK-fixed GNSS nodes: has the device made its first
// move (a horizontal spread of 5 m), and is it standing still (at least 900 consecutive fixed
// measures within 0.3 m)? Also finds, in a window, where the device stayed in one place for more
// than 5 s. One thread at a time.
class ZeroMovingDetector {
 public:
  using WindowEntry = std::pair<SLAM::PoseNode, SLAM::PoseNode>;
  using Window = std::deque<WindowEntry>;
  using Couples = std::unordered_map<const WindowEntry*, const WindowEntry*>;

  static constexpr int kRtkFixed = 4;

  // Keeps only the trailing run of RTK-fixed measures, at most 900 of them.
  void pushNewMeasure(const SLAM::PoseNode& pose, const SLAM::GNSSNode& gnss);

  // Whether the first move has been made; `progress` runs from 50 to 100 toward it, and after it
  // shows the progress out of a standstill (100 when moving).
  bool evaluateZeroMoving(int& progress);

  // Records in `couples` (oldest entry → newest entry) the stretch at the window's end that stays
  // within 0.3 m of the newest entry, when it lasts more than 5 s. Returns the number of couples.
  int updateZuptPoseCoupleMap(const Window& window, Couples& couples) const;

  bool isZeroMoving() const { return flagIsZeroMoving_; }
  std::size_t measureCount() const { return measureDeque_.size(); }

 private:
  double spread() const;

  bool flagFirstMove_ = false;
  bool flagIsZeroMoving_ = false;
  double firstMoveDistance_ = 5.0;
  double zeroMovingMaxDisXY_ = 0.3;
  int minMeasureSize_ = 900;
  std::deque<std::pair<SLAM::PoseNode, SLAM::GNSSNode>> measureDeque_;
  double zuptMaxDistance_ = 0.3;
  double zuptMinDuration_ = 5.0;
};
