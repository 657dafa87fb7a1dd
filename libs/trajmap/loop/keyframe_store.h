#pragma once

#include <trajmap/point_types.h>
#include <trajmap/pose_types.h>

#include <filesystem>
#include <optional>
#include <vector>

#include "libs/trajmap/loop/keyframe_voxel_grid.h"

// True when b is more than 4 m or 120 degrees away from a.
bool shouldCreateKeyFrameByPose(const SLAM::Rigid3<double>& a, const SLAM::Rigid3<double>& b);

// Removes the points 60 m or more from the origin, and returns the variances of the rest along its
// principal axes, smallest first.
Eigen::Vector3d filterAndComputeNarrowScore(LoopCloud& cloud);

// A keyframe is named after, and lies in the coordinates of, its first frame.
struct Keyframe {
  std::uint64_t frame_index;
  double time;
  SLAM::Rigid3<double> pose;
};

// Merges frames into keyframes, numbered from 0, and keeps their clouds on the disk.
class KeyframeStore {
 public:
  explicit KeyframeStore(std::filesystem::path folder);

  // Adds the frame to the open keyframe, or opens one with it. True when the frame has moved far
  // enough to finish the keyframe, which is then the newest.
  bool generateKeyFrame(const SLAM::LidarCloud& cloud, const SLAM::PoseNode& pose,
                        std::uint64_t index);

  bool isOpen() const { return open_.has_value(); }

  // The finished keyframes.
  std::size_t size() const { return keyframes_.size(); }
  std::size_t newest() const { return keyframes_.size() - 1; }
  const Keyframe& operator[](std::size_t number) const { return keyframes_[number]; }

  // Empty when the keyframe's file could not be written or read.
  LoopCloud::ConstPtr load(std::size_t number) const;

  // The keyframe and five on either side, without the newest. `worldToMap` takes the odometry's
  // world frame into the coordinates wanted.
  LoopCloud::ConstPtr localMap(std::size_t centre, const SLAM::Rigid3<double>& worldToMap) const;

 private:
  std::filesystem::path fileOf(std::size_t number) const;
  void finishKeyframe();

  std::filesystem::path folder_;
  std::vector<Keyframe> keyframes_;
  std::optional<Keyframe> open_;
  KeyframeVoxelGrid voxels_;
};
