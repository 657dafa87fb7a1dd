#pragma once

#include <deque>
#include <functional>
#include <optional>
#include <span>
#include <vector>

#include "libs/trajmap/io/pose_file.h"
#include "libs/trajmap/mapping/map_job.h"

namespace mapping {

// How many poses, from the first on, belong to the same part of the trajectory.
std::size_t partLength(std::span<const SLAM::PoseNode> poses);

// Hands a part's trajectory at the rate of the IMU to `visit`, pose by pose in time order, without
// ever holding it whole. Where there are no IMU samples between two poses, and for a part of one
// pose, the part's own poses stand.
void visitDenseTrajectory(std::span<const SLAM::PoseNode> part, std::span<const SLAM::IMUData> imu,
                          const std::function<void(const SLAM::PoseNode&)>& visit);

// Pairs one camera's photos with the poses of a trajectory that are added one at a time, in time
// order. It keeps for each photo only the nearest pose so far, so that its memory grows with the
// photos, not with the trajectory. The photos are referenced, not copied.
class PhotoPairing {
 public:
  explicit PhotoPairing(const std::deque<SLAM::CAMDecode::CAMDecodeData>& images);

  void add(const SLAM::PoseNode& pose);

  // Each photo that has a pose less than 50 ms away, with the nearest one at the photo's own time,
  // in the order of the photos; each photo's search starts at the pose of the one before, so that
  // a photo listed out of time order may find none.
  SLAM::poseFile::CameraPoses photos() const;

 private:
  struct Nearest {
    double offset;      // seconds, from the photo
    std::size_t added;  // the pose's place in the trajectory
    SLAM::PoseNode pose;
  };

  const std::deque<SLAM::CAMDecode::CAMDecodeData>& images_;
  std::vector<std::size_t> byTime_;  // the photos in time order
  std::size_t firstOpen_ = 0;        // in byTime_: the photos before it get no nearer pose
  std::vector<std::optional<Nearest>> nearest_;  // one a photo
  std::size_t added_ = 0;
};

// The pairing of PhotoPairing over a whole trajectory. The pose is the body's, not the camera's.
// Both lists are in time order.
SLAM::poseFile::CameraPoses transCameraPoses(
    std::span<const SLAM::PoseNode> poses,
    const std::deque<SLAM::CAMDecode::CAMDecodeData>& images);

// Writes the trajectories of the cameras for one part of `job.poses`, whose photos are paired with
// the part's trajectory at the rate of the IMU.
[[nodiscard]] bool saveCameraTrajectories(const MapJob& job, std::span<const SLAM::PoseNode> part);

// Writes each part's trajectory and those of its cameras. False, with an error in the log, when
// one of them could not be written.
[[nodiscard]] bool saveTrajectoryFiles(const MapJob& job);

}  // namespace mapping
