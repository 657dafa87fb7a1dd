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
// The trajectory is made dense a block of poses at a time, so that a long run never holds it whole.
constexpr std::size_t kPosesPerBlock = 1000;

// The IMU samples from `from` on and before `to`.
std::vector<IMUData> samplesBetween(std::span<const IMUData> imu, double from, double to) {
  const auto first = std::ranges::lower_bound(imu, from, {}, &IMUData::time);
  const auto last = std::ranges::lower_bound(first, imu.end(), to, {}, &IMUData::time);
  return {first, last};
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
// are those of the whole part: a block hands on what lies from its first pose to its last.
void visitDenseTrajectory(std::span<const PoseNode> part, std::span<const IMUData> imu,
                          const std::function<void(const PoseNode&)>& visit) {
  std::vector<PoseNode> dense;
  for (std::size_t begin = 0; begin < part.size(); begin += kPosesPerBlock) {
    const std::size_t end = std::min(begin + kPosesPerBlock, part.size());
    const std::vector<PoseNode> block(part.begin() + (begin > 0 ? begin - 1 : 0),
                                      part.begin() + std::min(end + 2, part.size()));
    const std::vector<IMUData> samples = samplesBetween(imu, block.front().time, block.back().time);
    // Without samples the dense routine gives nothing at all, not the poses themselves.
    if (samples.empty()) {
      dense = block;
    } else {
      // One record a pose and one a sample: more than the routine's own reservation at 500 Hz.
      dense.clear();
      dense.reserve(block.size() + samples.size());
      GenerateMap::transAndSaveImuPath(block, samples, dense);
    }
    const double from = part[begin].time;
    const bool last = end == part.size();
    for (const PoseNode& pose : dense) {
      if (pose.time >= from && (last || pose.time < part[end].time)) visit(pose);
    }
  }
}

PhotoPairing::PhotoPairing(const std::deque<Image>& images)
    : images_(images), byTime_(images.size()), nearest_(images.size()) {
  for (std::size_t i = 0; i < byTime_.size(); ++i) byTime_[i] = i;
  std::ranges::stable_sort(byTime_, {}, [&](std::size_t i) { return images_[i].time; });
}

void PhotoPairing::add(const PoseNode& pose) {
  const auto timeOf = [&](std::size_t k) { return images_[byTime_[k]].time; };
  while (firstOpen_ < byTime_.size() && pose.time - timeOf(firstOpen_) >= kMaxImageOffsetSeconds) {
    ++firstOpen_;
  }
  for (std::size_t k = firstOpen_;
       k < byTime_.size() && timeOf(k) - pose.time < kMaxImageOffsetSeconds; ++k) {
    std::optional<Nearest>& nearest = nearest_[byTime_[k]];
    const double offset = std::abs(timeOf(k) - pose.time);
    if (offset < (nearest ? nearest->offset : kMaxImageOffsetSeconds)) {
      nearest = Nearest{offset, added_, pose};
    }
  }
  ++added_;
}

// For photos in time order the nearest pose is the one found from the previous match on. A photo
// listed earlier than that match can only reach the match itself, the first pose from there on.
poseFile::CameraPoses PhotoPairing::photos() const {
  poseFile::CameraPoses photos;
  const Nearest* previous = nullptr;
  for (std::size_t i = 0; i < images_.size(); ++i) {
    const Image& image = images_[i];
    const std::optional<Nearest>& nearest = nearest_[i];
    const Nearest* match = nullptr;
    if (nearest && (previous == nullptr || nearest->added >= previous->added)) {
      match = &*nearest;
    } else if (previous != nullptr &&
               std::abs(image.time - previous->pose.time) < kMaxImageOffsetSeconds) {
      match = previous;
    }
    if (match == nullptr) continue;
    previous = match;
    photos.emplace_back(nameOf(image), match->pose).second.time = image.time;
  }
  return photos;
}

poseFile::CameraPoses transCameraPoses(std::span<const PoseNode> poses,
                                       const std::deque<Image>& images) {
  PhotoPairing pairing(images);
  for (const PoseNode& pose : poses) pairing.add(pose);
  return pairing.photos();
}

bool saveCameraTrajectories(const MapJob& job, std::span<const PoseNode> part) {
  const std::size_t cameras = std::min(job.camExtrinsics.size(), job.camDataVector.size());
  std::vector<PhotoPairing> pairings;
  pairings.reserve(cameras);
  for (std::size_t i = 0; i < cameras; ++i) pairings.emplace_back(job.camDataVector[i]);
  if (cameras == 0) return true;
  visitDenseTrajectory(part, job.imuData, [&](const PoseNode& pose) {
    for (PhotoPairing& pairing : pairings) pairing.add(pose);
  });

  const int index = part.front().index;
  bool saved = true;
  for (std::size_t i = 0; i < cameras; ++i) {
    const std::string path = job.saveMapFolder + "/trajectoryCamera" + std::to_string(i + 1) +
                             ".txt" + (index > 0 ? ".part" + std::to_string(index) : "");
    saved &= succeeded(poseFile().saveCamPose(path, pairings[i].photos()), path);
  }
  return saved;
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
