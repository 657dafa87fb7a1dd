/*
 * Turns a stream of frames into at most one verified loop per finished keyframe. Each frame goes
 * into the keyframe store first; once a keyframe is complete, the searches run on it in order of
 * preference. A search only proposes an earlier keyframe and a starting pose, while verify()
 * registers the clouds, decides and computes the relative pose. GNSS fixes and triangle
 * descriptors are tied to the store's keyframe numbers, so the steps in addFrame() must keep their
 * order.
 */
#include "libs/trajmap/loop/loop_detector.h"

#include <cmath>

#include "libs/trajmap/core/log.h"
#include "libs/trajmap/loop/visits.h"

namespace {

using Pose = SLAM::Rigid3<double>;
using SLAM::RelaTrans;

constexpr double kMinLoopSeconds = 60.0;
constexpr int kSkipAfterLoop = 1;
constexpr double kMaxSkippedKeyframeSeconds = 20.0;

constexpr double kTriangleRadiusMetres = 30.0;
constexpr double kGnssRadiusMetres = 15.0;
constexpr double kOdometryRadiusMetres = 20.0;
constexpr std::size_t kMaxRadiusAttempts = 2;
constexpr double kMinOccupancyOverlap = 0.2;

double distanceBetween(const Keyframe& a, const Keyframe& b) {
  return (a.pose.translation - b.pose.translation).norm();
}

}  // namespace

std::optional<RelaTrans> LoopDetector::addFrame(const LoopFrame& frame, int threads) {
  if (frame.cloud.empty()) return std::nullopt;
  // The next keyframe will take the number size(), so its fix has to be filed before
  // generateKeyFrame() can open it. Frames that arrive while a keyframe is open contribute no fix.
  if (!keyframes_.isOpen()) gnss_history_.pushGnssToHistoryQueue(keyframes_.size(), frame.gnss);
  if (!keyframes_.generateKeyFrame(frame.cloud, frame.pose, frame.index)) return std::nullopt;
  if (restsAfterLoop(frame.pose.time)) return std::nullopt;

  std::optional<RelaTrans> loop = processLiDARFrameByTriangles(threads);
  if (!loop) {
    loop = gnss_history_.fixes().contains(keyframes_.newest()) ? processLiDARFrameByGnss(threads)
                                                               : processLiDARFrameByRadius(threads);
  }
  // This also clears a countdown that is left over when restsAfterLoop() lets a long keyframe
  // through.
  skip_countdown_ = loop ? kSkipAfterLoop : 0;
  return loop;
}

// After a loop the next keyframe is stored, but neither searched nor entered in the triangle
// database. The exception is one that ends more than 20 s from its own time: at 12 s it is
// skipped, at 25 s it is searched.
bool LoopDetector::restsAfterLoop(double time) {
  const double duration = std::abs(time - keyframes_[keyframes_.newest()].time);
  if (skip_countdown_ == 0 || duration > kMaxSkippedKeyframeSeconds) return false;
  --skip_countdown_;
  return true;
}

std::optional<RelaTrans> LoopDetector::processLiDARFrameByTriangles(int threads) {
  const auto descriptors = triangle_db_.makeDescriptors(*keyframes_.load(keyframes_.newest()));
  // Searching before adding keeps the keyframe from being recognised as itself.
  const auto match = triangle_db_.SearchLoop(descriptors);
  triangle_db_.addDescriptors(descriptors);
  // The database numbers only the keyframes that were searched, so its ids fall behind after a
  // skip. If keyframe 5 is the first one skipped, keyframe 6 gets id 5, and entry 5 here holds 6.
  keyframe_of_descriptor_frame_.push_back(keyframes_.newest());
  if (!match || match->frame_id == 0) return std::nullopt;

  // The loop is tied to the keyframe that begins where the recognised one ends.
  const std::size_t recognised = keyframe_of_descriptor_frame_[match->frame_id];
  const Keyframe& anchor = keyframes_[recognised + 1];
  const Keyframe& current = keyframes_[keyframes_.newest()];
  // The time test also rejects an anchor that is the newest keyframe itself, which happens when
  // the one just before it is recognised.
  if (std::abs(current.time - anchor.time) < kMinLoopSeconds ||
      distanceBetween(current, anchor) > kTriangleRadiusMetres) {
    return std::nullopt;
  }
  // Read from right to left, the guess takes the newest keyframe into the recognised one, then
  // into the world and then into the anchor. The newest keyframe's own odometry pose is not part
  // of it, so the drift since the first visit does not spoil the start.
  const Pose worldToAnchor = anchor.pose.inverse();
  return verify(
      {.match = recognised + 1,
       .worldToMap = worldToAnchor,
       .guess = worldToAnchor * keyframes_[recognised].pose * triangle_db_.refineByPlanes(*match),
       .checkOccupancy = true},
      threads);
}

std::optional<RelaTrans> LoopDetector::processLiDARFrameByGnss(int threads) {
  const std::optional<Eigen::Quaterniond> alignment = gnss_history_.initialAlignment(keyframes_);
  if (!alignment) return std::nullopt;

  const GnssHistory::Fix& current = gnss_history_.fixes().at(keyframes_.newest());
  std::vector<LoopCandidate> candidates;
  for (const auto& [number, fix] : gnss_history_.fixes()) {
    const double distance = (current.enu - fix.enu).norm();
    if (current.time - fix.time >= kMinLoopSeconds && distance < kGnssRadiusMetres) {
      candidates.push_back({number, fix.time, distance});
    }
  }
  if (candidates.empty()) return std::nullopt;

  // Both keyframes go where their fixes say, which takes the odometry's drift out of the guess.
  const std::size_t match = nearestOfEachVisit(std::move(candidates)).front().keyframe;
  // The alignment turns fixes into the odometry's axes, so that the two kinds of position can be
  // subtracted. With x = 103 m by the fix and 100 m by the odometry, the map is shifted by +3 m.
  const Eigen::Vector3d matchPosition = *alignment * gnss_history_.fixes().at(match).enu;
  return verify(
      {.match = match,
       .worldToMap = {matchPosition - keyframes_[match].pose.translation},
       .guess = {*alignment * current.enu, keyframes_[keyframes_.newest()].pose.rotation}},
      threads);
}

std::optional<RelaTrans> LoopDetector::processLiDARFrameByRadius(int threads) const {
  const Keyframe& current = keyframes_[keyframes_.newest()];
  std::vector<LoopCandidate> candidates;
  for (std::size_t number = 0; number < keyframes_.newest(); ++number) {
    const Keyframe& earlier = keyframes_[number];
    const double distance = distanceBetween(current, earlier);
    if (current.time - earlier.time >= kMinLoopSeconds && distance < kOdometryRadiusMetres) {
      candidates.push_back({number, earlier.time, distance});
    }
  }

  for (const LoopCandidate& candidate :
       keepNearest(nearestOfEachVisit(std::move(candidates)), kMaxRadiusAttempts)) {
    // The second start puts the newest keyframe right at the candidate but keeps its heading,
    // which helps when drift makes its own position a poor start.
    const Pose atCandidate{keyframes_[candidate.keyframe].pose.translation, current.pose.rotation};
    const Attempt attempt{
        .match = candidate.keyframe, .guess = current.pose, .alternative = atCandidate};
    if (auto loop = verify(attempt, threads)) return loop;
  }
  return std::nullopt;
}

std::optional<RelaTrans> LoopDetector::verify(const Attempt& attempt, int threads) const {
  const LoopCloud::ConstPtr cloud = keyframes_.load(keyframes_.newest());
  const LoopCloud::ConstPtr map = keyframes_.localMap(attempt.match, attempt.worldToMap);
  const RegistrationCheckInfo info =
      consistencyCheckByGicp(cloud, map, attempt.guess, attempt.alternative, threads);
  SLAM_LOG_DEBUG << "loop check " << keyframes_.newest() << " -> " << attempt.match
                 << " overlap: " << info.overlap << " " << info.reject_reason;
  if (!info.accepted()) return std::nullopt;

  double overlap = 0;
  if (attempt.checkOccupancy) {
    overlap = overlapRatioCheck(*cloud, *map, info.transform);
    if (overlap <= kMinOccupancyOverlap) return std::nullopt;
  }
  // The registered transform is in map coordinates, so the matched pose is taken there too before
  // the two are combined. For a triangle match that pose becomes the identity, and the transform
  // itself is the relative pose.
  const Keyframe& match = keyframes_[attempt.match];
  return RelaTrans{.frame_index_cur = keyframes_[keyframes_.newest()].frame_index,
                   .frame_index_match = match.frame_index,
                   .relative_pose = (attempt.worldToMap * match.pose).inverse() * info.transform,
                   .score = info.fitness,
                   .overlap = overlap,
                   .delta_angle = info.final_delta_yaw,
                   .indoor = info.indoor};
}
