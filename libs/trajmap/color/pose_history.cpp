/*
 * Stores each frame's pose with the IMU samples leading up to it. A query finds the two frames
 * around the photo, has the later one's samples fill the gap with denser poses, and interpolates
 * between the two nearest of those. Poses must be added in order of time.
 */
#include "libs/trajmap/color/pose_history.h"

#include <algorithm>

#include "libs/trajmap/color/transform.h"
#include "libs/trajmap/core/log.h"

namespace SLAM {
namespace {

constexpr std::size_t kPoseHistorySize = 100;
constexpr std::size_t kTrimBlock = 10;

// The position at the time, with the rotation of the nearer pose.
Rigid3<double> poseBetween(const PoseNode& lower, const PoseNode& upper, double time) {
  // For a time of 10.025 between 10 and 10.1 the share is 0.25 and the rotation that of the lower
  // pose.
  const double share = (time - lower.time) / (upper.time - lower.time);
  const PoseNode& nearer = time - lower.time < upper.time - time ? lower : upper;
  return {lower.pose.translation + share * (upper.pose.translation - lower.pose.translation),
          nearer.pose.rotation};
}

}  // namespace

void PoseHistory::add(const PoseNode& pose, std::span<const IMUData> imu) {
  entries_.push_back({pose, {imu.begin(), imu.end()}});
  // Trims in blocks: at 110 entries the oldest ten go, leaving 100.
  if (entries_.size() == kPoseHistorySize + kTrimBlock) {
    entries_.erase(entries_.begin(), entries_.begin() + kTrimBlock);
  }
}

std::optional<Rigid3<double>> PoseHistory::preparePhotoPose(double photoTime) const {
  if (entries_.size() < 2) {
    SLAM_LOG_ERROR << "Not enough poses available for interpolation.";
    return std::nullopt;
  }
  const auto after = std::ranges::find_if(
      entries_, [photoTime](const Entry& entry) { return entry.pose.time > photoTime; });
  if (after == entries_.begin() || after == entries_.end()) {
    SLAM_LOG_ERROR << "No valid poses found for the current image time.";
    return std::nullopt;
  }

  const PoseNode& before = std::prev(after)->pose;
  const auto dense = Transform::interpolatedWithImuVec(after->imu, before, after->pose);
  const auto upper = std::ranges::upper_bound(dense, photoTime, {}, &PoseNode::time);
  // Before the first dense pose or after the last one, the frame's own pose stands in as the
  // neighbour.
  return poseBetween(upper == dense.begin() ? before : *std::prev(upper),
                     upper == dense.end() ? after->pose : *upper, photoTime);
}

}  // namespace SLAM
