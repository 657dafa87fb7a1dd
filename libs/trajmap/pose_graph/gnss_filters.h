// Decide which GNSS nodes may become constraints. A value that is no number passes its limit.
#pragma once

#include <ceres/problem.h>

#include <cstdint>
#include <deque>
#include <unordered_set>
#include <vector>

#include "libs/trajmap/core/constraints.h"

namespace gnssBaseFilter {

class gnssBaseFilter {
 public:
  virtual ~gnssBaseFilter() = default;

  virtual bool evaluateQualityByCombination(const SLAM::GNSSNode& node) const = 0;
  // Remembers the node, which passes if it and those of the `window` seconds before it all pass the
  // combined test. With a negative window it passes and is not remembered.
  virtual bool evaluateQualityByDelayTimeWindow(const SLAM::GNSSNode& node, double window);
  virtual bool evaluateQualityByPosType(const SLAM::GNSSNode& node) const;
  // Four limits, or null for none.
  virtual bool evaluateQualityByDop(const SLAM::GNSSNode& node, const double* limits) const;
  // Three limits, or null for none.
  virtual bool evaluateQualityBySTD(const SLAM::GNSSNode& node, const double* limits) const;

  std::size_t historySize = 1000;

 private:
  std::deque<SLAM::GNSSNode> history_;
};

// RTK fixed, with no DOP above 2.
class gnssFilterForPoseGraphOptimizer : public gnssBaseFilter {
 public:
  bool evaluateQualityByCombination(const SLAM::GNSSNode& node) const override;
};

// RTK fixed, with no deviation above 10 cm. One thread may test nodes and grade the sky while
// another looks for outliers: the two share no state.
class gnssFilterForFusedPoseEstimator : public gnssBaseFilter {
 public:
  static constexpr int kSkyUnknown = -1;

  bool evaluateQualityByCombination(const SLAM::GNSSNode& node) const override;

  // The outlier test of one window, in calling order: forget the last window, record each GNSS
  // residual block, judge them after the solve, and write the verdicts into the window's nodes. An
  // epoch is found to be an outlier only once, and stays usable if its deviations are small.
  void initializeChi2Filter() { recorded_.clear(); }
  void recordGnssResidualBlock(int windowIndex, ceres::ResidualBlockId block,
                               const SLAM::GNSSNode& node) {
    recorded_.push_back({windowIndex, block, node});
  }
  void evaluateQualityByChi2(ceres::Problem& problem, double threshold);
  void refreshGnssMeasure(std::deque<SLAM::GNSSNode>& window) const;

  void refreshSkyInfo(const SLAM::SkyrInfo& info);
  // 0 with too few satellites, else from 1 (open) to 4 (mostly hidden).
  int skyLevel() const { return skyLevel_; }
  // Lowers the node's status class to suit the sky. Always true.
  bool evaluateQualityBySkyInfo(SLAM::GNSSNode& node) const;

 private:
  struct Recorded {
    int windowIndex;
    ceres::ResidualBlockId block;
    SLAM::GNSSNode node;
  };

  int skyLevel_ = kSkyUnknown;
  std::unordered_set<std::uint64_t> rejectedEpochs_;  // in milliseconds
  std::vector<Recorded> recorded_;
};

}  // namespace gnssBaseFilter
