/*
 * Judges GNSS nodes by fixed limits on solution type, DOP and deviations, and by the nodes that
 * came shortly before. The delay window calls whichever combined test the derived filter supplies,
 * so one routine serves both filters. The fused-pose filter adds an outlier test on solved
 * residuals, whose verdicts stay on recorded copies until refreshGnssMeasure carries them into the
 * window. It also keeps a sky grade, set by refreshSkyInfo and read by evaluateQualityBySkyInfo.
 */
#include "libs/trajmap/pose_graph/gnss_filters.h"

#include <algorithm>
#include <cmath>
#include <span>

namespace gnssBaseFilter {
namespace {

constexpr double kMaxDop[] = {2.0, 2.0, 2.0, 2.0};
constexpr double kMaxStdDev[] = {0.1, 0.1, 0.1};
constexpr double kTrustedStdDev[] = {0.02, 0.02, 0.03};  // more than the window is trusted
constexpr double kSameEpochSeconds = 1e-6;
constexpr int kMinSatellites = 10;

bool withinLimits(std::span<const float> values, const double* limits) {
  // The negated comparison is what lets a NaN pass; `value <= limit` would reject it. The limits
  // must have at least as many entries as the values, since only the values' length is checked.
  return !limits || std::equal(values.begin(), values.end(), limits,
                               [](double value, double limit) { return !(value > limit); });
}

double hiddenShare(const SLAM::SkyrInfo::Satellite& satellite) {
  return satellite.state == 1 ? 1.0 : satellite.state == 2 ? 0.6 : 0.0;
}

}  // namespace

bool gnssBaseFilter::evaluateQualityByDelayTimeWindow(const SLAM::GNSSNode& node, double window) {
  if (window < 0) return true;
  if (history_.size() > historySize) history_.pop_front();
  history_.push_back(node);
  // Runs from the newest entry back, so the node itself is tested first, and stops at the first
  // entry outside the window. Nodes must therefore arrive in time order. With a window of 5 s and
  // nodes at 0, 4 and 8 s, the last is judged together with the one at 4 s.
  for (auto entry = history_.rbegin(); entry != history_.rend(); ++entry) {
    if (std::abs(entry->time - node.time) > window) break;
    if (!evaluateQualityByCombination(*entry)) return false;
  }
  return true;
}

bool gnssBaseFilter::evaluateQualityByPosType(const SLAM::GNSSNode& node) const {
  return node.solutionType == SLAM::kRtkFixed;
}

bool gnssBaseFilter::evaluateQualityByDop(const SLAM::GNSSNode& node, const double* limits) const {
  return withinLimits(node.dop, limits);
}

bool gnssBaseFilter::evaluateQualityBySTD(const SLAM::GNSSNode& node, const double* limits) const {
  return withinLimits(node.stdDev, limits);
}

bool gnssFilterForPoseGraphOptimizer::evaluateQualityByCombination(
    const SLAM::GNSSNode& node) const {
  return evaluateQualityByPosType(node) && evaluateQualityByDop(node, kMaxDop);
}

bool gnssFilterForFusedPoseEstimator::evaluateQualityByCombination(
    const SLAM::GNSSNode& node) const {
  return evaluateQualityByPosType(node) && evaluateQualityBySTD(node, kMaxStdDev);
}

void gnssFilterForFusedPoseEstimator::evaluateQualityByChi2(ceres::Problem& problem,
                                                            double threshold) {
  for (auto& [windowIndex, block, node] : recorded_) {
    Eigen::Vector3d residual;
    if (!problem.EvaluateResidualBlock(block, /*apply_loss_function=*/true, nullptr,
                                       residual.data(), nullptr)) {
      continue;
    }
    // Each component is multiplied by its own deviation before the norm: deviations of 0.02, 0.02
    // and 0.03 turn a residual of (3, 4, 0) into an error of 0.1.
    const double error = Eigen::Vector3f(node.stdDev).cast<double>().cwiseProduct(residual).norm();
    const bool outlier = threshold >= 0 && error > threshold;
    if (!outlier && threshold >= 0) continue;
    const bool isNew = rejectedEpochs_.insert(static_cast<std::uint64_t>(node.time * 1000)).second;
    if (isNew && outlier && !withinLimits(node.stdDev, kTrustedStdDev)) node.usable = 0;
  }
}

void gnssFilterForFusedPoseEstimator::refreshGnssMeasure(std::deque<SLAM::GNSSNode>& window) const {
  for (const auto& [windowIndex, block, node] : recorded_) {
    if (windowIndex < 0 || windowIndex >= std::ssize(window)) continue;
    SLAM::GNSSNode& element = window[windowIndex];
    // The index alone does not prove that this is the recorded node, so the times must agree too.
    if (std::abs(element.time - node.time) < kSameEpochSeconds) {
      std::ranges::copy(node.stdDev, element.stdDev);
      element.usable = node.usable;
    }
  }
}

void gnssFilterForFusedPoseEstimator::refreshSkyInfo(const SLAM::SkyrInfo& info) {
  if (!(info.time > 0)) return;
  if (info.count < kMinSatellites) {
    skyLevel_ = 0;
    return;
  }
  double hidden = 0;
  for (const auto& satellite : info.satellites) hidden += hiddenShare(satellite);
  // The count is at least ten here, so the division is defined. With 20 satellites, 4 in state 1
  // and 5 in state 2, hidden is 4 + 3 = 7 and visible 0.65, which gives level 2.
  const double visible = (info.count - hidden) / info.count;
  skyLevel_ = visible > 0.75 ? 1 : visible > 0.5 ? 2 : visible > 0.25 ? 3 : 4;
}

bool gnssFilterForFusedPoseEstimator::evaluateQualityBySkyInfo(SLAM::GNSSNode& node) const {
  std::int32_t& statusClass = node.reserved;
  if (skyLevel_ == 0) statusClass = 0;
  if (skyLevel_ == 1 && statusClass == 2) statusClass = 1;
  return true;
}

}  // namespace gnssBaseFilter
