#pragma once

#include <filesystem>
#include <optional>
#include <vector>

#include "libs/trajmap/loop/gnss_history.h"
#include "libs/trajmap/loop/keyframe_store.h"
#include "libs/trajmap/loop/registration_check.h"
#include "libs/trajmap/loop/triangle_database.h"

struct LoopFrame {
  SLAM::LidarCloud cloud;  // in the body frame
  SLAM::PoseNode pose;
  SLAM::GNSSNode gnss;
  std::uint64_t index = 0;  // position in the trajectory
};

// Builds keyframes and, for each finished one, looks for a keyframe of the same place that is at
// least a minute older: by its looks, then by GNSS or, without a fix, by the odometry. For one
// thread.
class LoopDetector {
 public:
  explicit LoopDetector(std::filesystem::path keyframeFolder)
      : keyframes_(std::move(keyframeFolder)) {}

  // `threads` is how many a registration may use.
  std::optional<SLAM::RelaTrans> addFrame(const LoopFrame& frame, int threads);

 private:
  bool restsAfterLoop(double time);

  // The three searches for the newest keyframe.
  std::optional<SLAM::RelaTrans> processLiDARFrameByTriangles(int threads);
  std::optional<SLAM::RelaTrans> processLiDARFrameByGnss(int threads);
  std::optional<SLAM::RelaTrans> processLiDARFrameByRadius(int threads) const;

  // Registers the newest keyframe on a local map around `match`, in whose coordinates the two
  // starts are given.
  struct Attempt {
    std::size_t match;
    SLAM::Rigid3<double> worldToMap;
    SLAM::Rigid3<double> guess;
    SLAM::Rigid3<double> alternative;
    bool checkOccupancy = false;
  };
  std::optional<SLAM::RelaTrans> verify(const Attempt& attempt, int threads) const;

  KeyframeStore keyframes_;
  GnssHistory gnss_history_;
  TriangleDatabase triangle_db_;
  std::vector<std::size_t> keyframe_of_descriptor_frame_;  // skipped keyframes have no frame id
  int skip_countdown_ = 0;
};
