#pragma once

#include <optional>

#include "libs/trajmap/loop/keyframe_store.h"

// Thins the frames to pairs: the one that has moved far enough to finish a keyframe, and the next,
// which opens the following one.
class QueueingGate {
 public:
  bool admits(const SLAM::Rigid3<double>& pose) {
    if (!reference_pose_) {
      reference_pose_ = pose;
      return true;
    }
    if (!shouldCreateKeyFrameByPose(*reference_pose_, pose)) return false;
    reference_pose_.reset();
    return true;
  }

 private:
  std::optional<SLAM::Rigid3<double>> reference_pose_;
};
