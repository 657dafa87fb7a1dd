#pragma once

#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <stop_token>

#include "services/qz_camera/image.h"

namespace qz::camera {

// Matches the frames of the two free-running cameras by their times. Thread-safe.
class PairQueue {
 public:
  // False when the camera's oldest frame had to make room.
  bool push(int camera, rkMpiImage image);

  // The oldest two frames that are at most 0.05 s apart; older ones are dropped. Waits for them,
  // and gives nothing when there are none and a stop has been requested.
  std::optional<ImagePair> take_pair(const std::stop_token& stop);

 private:
  bool align_fronts();

  std::mutex mutex_;
  std::condition_variable_any pushed_;
  std::array<std::deque<rkMpiImage>, kCameraCount> frames_;
};

}  // namespace qz::camera
