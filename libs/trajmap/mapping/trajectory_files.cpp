#include "libs/trajmap/mapping/trajectory_files.h"

#include <algorithm>
#include <cmath>
#include <iomanip>
#include <optional>

#include "libs/trajmap/core/log.h"

namespace mapping {
namespace {

using SLAM::poseFile;
using SLAM::PoseNode;
using Image = SLAM::CAMDecode::CAMDecodeData;

constexpr double kMaxImageOffsetSeconds = 0.05;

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

bool saveCameraTrajectories(const MapJob& job, int part) {
  bool saved = true;
  for (std::size_t i = 0; i < std::min(job.camExtrinsics.size(), job.camDataVector.size()); ++i) {
    const std::string path = job.saveMapFolder + "/trajectoryCamera" + std::to_string(i + 1) +
                             ".txt" + (part > 0 ? ".part" + std::to_string(part) : "");
    const auto photos = transCameraPoses(job.highFreqPoses, job.camDataVector[i]);
    saved &= succeeded(poseFile().saveCamPose(path, photos), path);
  }
  return saved;
}

bool savePart(const MapJob& job, std::span<const PoseNode> poses) {
  const int part = poses.front().index;
  const std::string path = job.saveMapFolder + "/P" + std::to_string(part) + "_trajectory3d.txt";
  SLAM_LOG_INFO << "poseFileIO.savePose: " << path;
  const bool saved =
      succeeded(poseFile().savePose(path, {poses.begin(), poses.end()}, /*compact=*/true), path);
  SLAM_LOG_INFO << "poseFileIO.savePose trajectory3d.txt Done";

  if (job.imuData.empty()) return saveCameraTrajectories(job, part) && saved;
  SLAM_LOG_INFO << std::setprecision(15) << "imutime: " << job.imuData.back().time
                << " pose time: " << poses.back().time;
  return saved;
}

}  // namespace

std::size_t partLength(std::span<const PoseNode> poses) {
  const auto inAnotherPart = [&](const PoseNode& node) { return node.index != poses[0].index; };
  return std::ranges::find_if(poses, inAnotherPart) - poses.begin();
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
