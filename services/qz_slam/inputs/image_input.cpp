/*
 * Notices a camera's new image by a change of its time in shared memory, and queues a copy for the
 * solver. poll detects and copies on the caller's thread; push then runs on the queue's thread and
 * goes through the gate.
 */
#include "services/qz_slam/inputs/image_input.h"

#include <cmath>
#include <cstring>
#include <opencv2/core/mat.hpp>

#include "framework/log/log.h"

namespace qz::laser {
namespace {

constexpr std::size_t kMaxWaitingImages = 10;
constexpr double kSameTimeSeconds = 1e-6;

}  // namespace

cv::Mat laser_slam_image_to_mat(const laserSlamImage& region) {
  // Each is read once, since the writer may change it at any moment.
  const volatile laserSlamImage& shared = region;
  const int rows = shared.rows;
  const int cols = shared.cols;
  const int type = shared.type;
  // CV_MAT_TYPE masks off all but the type bits, so a value with other bits set is refused before
  // its element size is computed.
  if (rows <= 0 || cols <= 0 || type != CV_MAT_TYPE(type)) return {};
  // The 64-bit first factor keeps the product from overflowing int: 70000 by 70000 gives
  // 4,900,000,000.
  const std::uint64_t pixels = std::uint64_t{1} * rows * cols;
  if (pixels > kImageMaxPixelBytes) return {};
  const std::uint64_t bytes = pixels * CV_ELEM_SIZE(type);
  if (bytes > kImageMaxPixelBytes || shared.blob_length != kImageBlobHeaderBytes + bytes) return {};
  cv::Mat image(rows, cols, type);
  std::memcpy(image.data, region.pixels, bytes);
  return image;
}

ImageInput::ImageInput(int camera, SolverGate& gate)
    : camera_(camera),
      gate_(gate),
      region_(map_image_region(camera)),
      pusher_("laser_image", kMaxWaitingImages) {}

void ImageInput::poll(bool wanted) {
  if (!region_) return;
  const double time = load_image_time(*region_);
  if (std::abs(time) < kSameTimeSeconds) last_time_ = 0;
  // Written as a negation so that a NaN time, for which every comparison is false, is turned away
  // too.
  if (!last_time_ || !(std::abs(time - *last_time_) > kSameTimeSeconds)) return;
  last_time_ = time;
  QZ_LOG_INFO("[SHM]image shm%d read time: %lf size: %u", camera_ + 1, time, region_->blob_length);
  if (!wanted) return;
  // The capture copies the pixels now, so the region may be overwritten while the job waits.
  if (!pusher_.post_droppable(
          [this, time, image = laser_slam_image_to_mat(*region_)] { push(time, image); })) {
    QZ_LOG_WARN("laser slam image buffer%d overflow", camera_);
  }
}

void ImageInput::push(double time, const cv::Mat& image) {
  gate_.pass(camera_ == 0 ? Input::kImage0 : Input::kImage1, [&](Solver& solver) {
    QZ_LOG_INFO("[SLAM]pushImage%d START: time = %lf", camera_, time);
    solver.push_image(camera_, time, image);
    QZ_LOG_INFO("[SLAM]pushImage%d FINISH", camera_);
  });
}

}  // namespace qz::laser
