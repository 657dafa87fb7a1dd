/*
 * Merges successive lidar frames into keyframes and builds local maps from the stored results.
 * generateKeyFrame moves each frame into the coordinates of the keyframe's first frame and adds it
 * to the voxel grid. Once the pose has moved far enough, finishKeyframe empties the grid, filters
 * the cloud and writes it to disk. Only the poses stay in memory; load and localMap read the
 * clouds back by number.
 */
#include "libs/trajmap/loop/keyframe_store.h"

#include <algorithm>

#include "libs/trajmap/core/angles.h"
#include "libs/trajmap/core/cloud_tools.h"
#include "libs/trajmap/core/log.h"
#include "libs/trajmap/loop/keyframe_file.h"
#include "libs/trajmap/loop/point_spread.h"

namespace {

constexpr double kKeyframeSpacingMetres = 4.0;
constexpr double kKeyframeTurnDegrees = 120.0;
constexpr float kLeafMetres = 0.2F;
constexpr float kMaxRangeMetres = 60.0F;
constexpr std::size_t kLocalMapHalfWidth = 5;

}  // namespace

bool shouldCreateKeyFrameByPose(const SLAM::Rigid3<double>& a, const SLAM::Rigid3<double>& b) {
  return (b.translation - a.translation).norm() > kKeyframeSpacingMetres ||
         SLAM::toDegrees(a.rotation.angularDistance(b.rotation)) > kKeyframeTurnDegrees;
}

Eigen::Vector3d filterAndComputeNarrowScore(LoopCloud& cloud) {
  const auto tooFar = [](const pcl::PointXYZI& point) {
    // The range is measured from the keyframe's origin, not from the scanner's position at each
    // frame.
    return point.getVector3fMap().squaredNorm() >= kMaxRangeMetres * kMaxRangeMetres;
  };
  cloudTools::removePointsIf(cloud, tooFar);
  if (cloud.empty()) return Eigen::Vector3d::Zero();

  PointSpread spread;
  for (const pcl::PointXYZI& point : cloud) spread.add(positionOf(point));
  return spread.principalAxes().variances;
}

KeyframeStore::KeyframeStore(std::filesystem::path folder)
    : folder_(std::move(folder)), voxels_(kLeafMetres) {}

bool KeyframeStore::generateKeyFrame(const SLAM::LidarCloud& cloud, const SLAM::PoseNode& pose,
                                     std::uint64_t index) {
  // The pose of the first frame stays the reference until the keyframe is finished.
  if (!open_) open_ = Keyframe{index, pose.time, pose.pose};
  const SLAM::Rigid3<double> intoKeyframe = open_->pose.inverse() * pose.pose;
  for (const PointXYZIRT& point : cloud) {
    voxels_.add((intoKeyframe * positionOf(point)).cast<float>(), point.intensity);
  }
  // Tested after the points are added, so the frame that ends a keyframe still belongs to it. The
  // next frame opens a new one.
  if (!shouldCreateKeyFrameByPose(open_->pose, pose.pose)) return false;
  finishKeyframe();
  return true;
}

LoopCloud::ConstPtr KeyframeStore::load(std::size_t number) const {
  return std::make_shared<LoopCloud>(readKeyframeFile(fileOf(number)));
}

LoopCloud::ConstPtr KeyframeStore::localMap(std::size_t centre,
                                            const SLAM::Rigid3<double>& worldToMap) const {
  auto map = std::make_shared<LoopCloud>();
  // Needs at least one finished keyframe, as newest() would wrap around otherwise. With 10
  // finished, centre 2 gives 0 to 7 and centre 8 gives 3 to 8.
  const std::size_t end = std::min(centre + kLocalMapHalfWidth + 1, newest());
  for (std::size_t number = centre - std::min(centre, kLocalMapHalfWidth); number < end; ++number) {
    *map += cloudTools::pointCloudTransfrom(*load(number), worldToMap * keyframes_[number].pose);
  }
  return map;
}

std::filesystem::path KeyframeStore::fileOf(std::size_t number) const {
  return folder_ / (std::to_string(number) + ".pcd");
}

void KeyframeStore::finishKeyframe() {
  // Comes first because newest() must already name this keyframe for the log and the file below.
  keyframes_.push_back(*open_);
  open_.reset();
  LoopCloud cloud = voxels_.takeMeans();
  const Eigen::Vector3d narrowScore = filterAndComputeNarrowScore(cloud);
  SLAM_LOG_DEBUG << "keyframe " << newest() << " narrow score: " << narrowScore.transpose();
  // After a failed write the keyframe keeps its number and pose, so the numbering has no gaps.
  if (!writeKeyframeFile(fileOf(newest()), cloud)) {
    SLAM_LOG_WARNING << "Failed to write keyframe file: " << fileOf(newest()).string();
  }
}
