#include "libs/trajmap/mapping/trajectory_files.h"

#include <algorithm>
#include <cmath>
#include <iomanip>
#include <optional>

#include "libs/trajmap/core/log.h"
#include "libs/trajmap/mapping/generate_map.h"

namespace mapping {
namespace {

using SLAM::IMUData;
using SLAM::poseFile;
using SLAM::PoseNode;
using Image = SLAM::CAMDecode::CAMDecodeData;

constexpr double kMaxImageOffsetSeconds = 0.05;
// Poses kept around a photo: more than the pairing can reach, whatever the rounding.
constexpr double kKeptAroundPhotoSeconds = 2 * kMaxImageOffsetSeconds;
// The trajectory is made dense a block of poses at a time, so that a long run never holds it whole.
constexpr std::size_t kPosesPerBlock = 1000;

bool nearAPhoto(std::span<const double> photoTimes, double time) {
  const auto next = std::ranges::lower_bound(photoTimes, time - kKeptAroundPhotoSeconds);
  return next != photoTimes.end() && *next < time + kKeptAroundPhotoSeconds;
}

// The IMU samples from `from` on and before `to`.
std::vector<IMUData> samplesBetween(std::span<const IMUData> imu, double from, double to) {
  const auto first = std::ranges::lower_bound(imu, from, {}, &IMUData::time);
  const auto last = std::ranges::lower_bound(first, imu.end(), to, {}, &IMUData::time);
  return {first, last};
}

std::optional<std::size_t> nearestPose(std::span<const PoseNode> poses, std::size_t from,
                                       double time) {
  std::optional<std::size_t> nearest;
  double best = kMaxImageOffsetSeconds;
  for (std::size_t i = from; i < poses.size() && poses[i].time - time <= kMaxImageOffsetSeconds;
       ++i) {
    if (const double offset = std::abs(time - poses[i].time); offset < best) {
      best = offset;
      nearest = i;
    }
  }
  return nearest;
}

std::string nameOf(const Image& image) {
  if (image.number != Image::kNameIsPath) return image.name;
  return image.name.substr(image.name.find_last_of("/\\") + 1);
}

bool succeeded(poseFile::SaveResult result, const std::string& path) {
  if (result == poseFile::SAVE_FAILED) SLAM_LOG_ERROR << "GenerateMap Failed to write " << path;
  return result != poseFile::SAVE_FAILED;
}

bool savePart(const MapJob& job, std::span<const PoseNode> poses) {
  const int part = poses.front().index;
  const std::string path = job.saveMapFolder + "/P" + std::to_string(part) + "_trajectory3d.txt";
  SLAM_LOG_INFO << "poseFileIO.savePose: " << path;
  const bool saved =
      succeeded(poseFile().savePose(path, {poses.begin(), poses.end()}, /*compact=*/true), path);
  SLAM_LOG_INFO << "poseFileIO.savePose trajectory3d.txt Done";

  if (!job.imuData.empty()) {
    SLAM_LOG_INFO << std::setprecision(15) << "imutime: " << job.imuData.back().time
                  << " pose time: " << poses.back().time;
  }
  return saveCameraTrajectories(job, poses) && saved;
}

}  // namespace

std::size_t partLength(std::span<const PoseNode> poses) {
  const auto inAnotherPart = [&](const PoseNode& node) { return node.index != poses[0].index; };
  return std::ranges::find_if(poses, inAnotherPart) - poses.begin();
}

// Block by block, each with the poses beside it, so that the spline's tangents at the block's ends
// are those of the whole part: a block keeps what lies from its first pose to its last.
std::vector<PoseNode> photoTrajectory(std::span<const PoseNode> part, std::span<const IMUData> imu,
                                      std::span<const double> photoTimes) {
  std::vector<PoseNode> kept;
  const auto keep = [&](const PoseNode& pose) {
    if (nearAPhoto(photoTimes, pose.time)) kept.push_back(pose);
  };
  if (imu.empty()) {
    std::ranges::for_each(part, keep);
    return kept;
  }
  std::vector<PoseNode> dense;
  for (std::size_t begin = 0; begin < part.size(); begin += kPosesPerBlock) {
    const std::size_t end = std::min(begin + kPosesPerBlock, part.size());
    const std::vector<PoseNode> block(part.begin() + (begin > 0 ? begin - 1 : 0),
                                      part.begin() + std::min(end + 2, part.size()));
    dense.clear();
    GenerateMap::transAndSaveImuPath(
        block, samplesBetween(imu, block.front().time, block.back().time), dense);
    const double from = part[begin].time;
    const bool last = end == part.size();
    for (const PoseNode& pose : dense) {
      if (pose.time >= from && (last || pose.time < part[end].time)) keep(pose);
    }
  }
  return kept;
}

bool saveCameraTrajectories(const MapJob& job, std::span<const PoseNode> poses) {
  std::vector<double> photoTimes;
  for (const auto& images : job.camDataVector) {
    for (const Image& image : images) photoTimes.push_back(image.time);
  }
  std::ranges::sort(photoTimes);
  const std::vector<PoseNode> trajectory = photoTrajectory(poses, job.imuData, photoTimes);

  const int part = poses.front().index;
  bool saved = true;
  for (std::size_t i = 0; i < std::min(job.camExtrinsics.size(), job.camDataVector.size()); ++i) {
    const std::string path = job.saveMapFolder + "/trajectoryCamera" + std::to_string(i + 1) +
                             ".txt" + (part > 0 ? ".part" + std::to_string(part) : "");
    const auto photos = transCameraPoses(trajectory, job.camDataVector[i]);
    saved &= succeeded(poseFile().saveCamPose(path, photos), path);
  }
  return saved;
}

poseFile::CameraPoses transCameraPoses(std::span<const PoseNode> poses,
                                       const std::deque<Image>& images) {
  poseFile::CameraPoses photos;
  std::size_t from = 0;
  for (const Image& image : images) {
    const std::optional<std::size_t> match = nearestPose(poses, from, image.time);
    if (!match) continue;
    from = *match;
    photos.emplace_back(nameOf(image), poses[from]).second.time = image.time;
  }
  return photos;
}

bool saveTrajectoryFiles(const MapJob& job) {
  bool saved = true;
  for (std::span<const PoseNode> rest = job.poses; !rest.empty();) {
    const std::size_t length = partLength(rest);
    saved &= savePart(job, rest.first(length));
    rest = rest.subspan(length);
  }
  return saved;
}

}  // namespace mapping
