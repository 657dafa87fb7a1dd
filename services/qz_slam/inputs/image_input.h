#pragma once

#include "framework/recording/image_region.h"
#include "framework/util/job_queue.h"
#include "services/qz_slam/solver/solver_gate.h"

namespace qz::laser {

// Takes one camera's images out of its shared memory and pushes them on a thread of its own.
class ImageInput {
 public:
  ImageInput(int camera, SolverGate& gate);

  // Every 5 ms, from one thread. A new image is passed on if it is `wanted`.
  void poll(bool wanted);

  bool is_busy() const { return !pusher_.idle(); }

 private:
  void push(double time, const cv::Mat& image);

  const int camera_;
  SolverGate& gate_;
  const ImageRegion region_;
  // Empty until the time has been seen as 0, which shows that the camera service has started.
  std::optional<double> last_time_;
  JobQueue pusher_;
};

// A copy of the region's image; empty unless its size, type and length agree and fit.
cv::Mat laser_slam_image_to_mat(const laserSlamImage& region);

}  // namespace qz::laser
