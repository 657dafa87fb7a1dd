/*
 * Collects good GNSS fixes by keyframe and fits the rotation that turns their steps into the
 * odometry's steps. The first good record sets the local origin for all later ones. Once fitted,
 * the alignment is returned unchanged, whatever fixes follow.
 */
#include "libs/trajmap/loop/gnss_history.h"

#include "libs/trajmap/loop/rigid_fit.h"

namespace {

constexpr double kEccentricitySquared = 0.006694379989313028;
constexpr float kMaxHdop = 2.0F;
constexpr int kHdopIndex = 2;
constexpr std::size_t kMinAlignmentFixes = 31;

}  // namespace

void GnssHistory::pushGnssToHistoryQueue(std::size_t keyframe, const SLAM::GNSSNode& record) {
  const bool good = record.solutionType == SLAM::kRtkFixed && record.dop[kHdopIndex] <= kMaxHdop;
  if (!good) return;
  const Eigen::Vector3d llh(record.latitude, record.longitude, record.height);
  if (!origin_) origin_.emplace(llh, kEccentricitySquared);
  // try_emplace leaves an existing entry alone, so a keyframe's later records are dropped.
  fixes_.try_emplace(keyframe, Fix{record.time, origin_->toEnu(llh)});
}

std::optional<Eigen::Quaterniond> GnssHistory::initialAlignment(const KeyframeStore& keyframes) {
  if (alignment_ || fixes_.size() < kMinAlignmentFixes) return alignment_;
  Eigen::Matrix3Xd gnssSteps(3, fixes_.size() - 1);
  Eigen::Matrix3Xd odometrySteps(3, fixes_.size() - 1);
  auto earlier = fixes_.begin();
  for (Eigen::Index step = 0; step < gnssSteps.cols(); ++step, ++earlier) {
    const auto later = std::next(earlier);
    // Differences between successive fixes cancel the unknown offset between the two frames; 31
    // fixes give 30 steps.
    gnssSteps.col(step) = later->second.enu - earlier->second.enu;
    odometrySteps.col(step) =
        keyframes[later->first].pose.translation - keyframes[earlier->first].pose.translation;
  }
  alignment_ = computeTransformation(gnssSteps, odometrySteps).rotation;
  return alignment_;
}
