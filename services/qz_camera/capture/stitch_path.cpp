/*
 * Resizes each pair of raw frames, publishes the images in shared memory and turns every fifth
 * pair into a panorama for a connected client. The constructor loads the stitcher if there is a
 * camera model and maps one region per camera. After that, take does nothing without a stitcher
 * and skips a region that could not be mapped.
 */
#include "services/qz_camera/capture/stitch_path.h"

#include <filesystem>
#include <opencv2/core/mat.hpp>

#include "framework/config/leap_seconds.h"
#include "framework/log/log.h"
#include "services/qz_camera/capture/factory_video.h"

namespace qz::camera {
namespace {

constexpr std::uint32_t kPairsPerPanorama = 5;

}  // namespace

// The error_code overload reports instead of throwing, so a path that cannot be examined counts as
// missing.
bool camera_model_exists() {
  std::error_code error;
  const bool exists = std::filesystem::exists(kCameraModelPath, error);
  if (!exists) QZ_LOG_WARN("rk mpi fisheye.yaml not found");
  return exists;
}

StitchPath::StitchPath() : leap_seconds_(cfg_leap_seconds()), video_(factory_video_port()) {
  QZ_LOG_INFO("rk mpi get leapsec success: leapsec = %lf", static_cast<double>(leap_seconds_));
  if (camera_model_exists()) {
    QZ_LOG_INFO("[STITCH]stitcherInterface START");
    stitcher_.emplace(kCameraModelPath);
    QZ_LOG_INFO("[STITCH]stitcherInterface FINISH");
  }
  for (int camera = 0; camera < kCameraCount; ++camera) {
    regions_[camera] = map_image_region(camera);
    if (regions_[camera]) std::construct_at(regions_[camera].get());
  }
}

void StitchPath::take(const ImagePair& frames) {
  if (!stitcher_) return;
  std::array<cv::Mat, kCameraCount> images;
  for (int camera = 0; camera < kCameraCount; ++camera) {
    stitcher_->resize(*frames[camera].data, images[camera]);
    if (regions_[camera]) write_image(*regions_[camera], images[camera], frames[camera].time);
  }
  // Pairs count without a client too, so one that joins waits for the next multiple of five.
  if (++pairs_ % kPairsPerPanorama == 0 && video_.has_client()) {
    send_panorama(images[0], images[1], frames[0].time);
  }
}

void StitchPath::send_panorama(const cv::Mat& left, const cv::Mat& right, double time) {
  const Bytes panorama = stitcher_->stitch(left, right);
  if (panorama.size() > kMaxPanoramaBytes) {
    QZ_LOG_WARN("a panorama of %zu bytes is too large and is dropped", panorama.size());
    return;
  }
  for (const Bytes& datagram : factory_video_datagrams(panorama, time, leap_seconds_)) {
    video_.send(datagram);
  }
  QZ_LOG_DEBUG("rk mpi ft0 send success: size = %zu", panorama.size());
}

void write_image(laserSlamImage& region, const cv::Mat& image, double time) {
  const std::size_t bytes = image.total() * image.elemSize();
  if (bytes > kImageMaxPixelBytes) {
    QZ_LOG_WARN("an image of %zu bytes is too large and is dropped", bytes);
    return;
  }
  if (bytes > 0) {
    // The Mat only wraps the region's pixels; as size and type match, copyTo writes into them
    // instead of allocating.
    image.copyTo(cv::Mat(image.size(), image.type(), region.pixels));
    region.rows = image.rows;
    region.cols = image.cols;
    region.type = image.type();
  }
  // An empty image sets the length to 0 and leaves the old rows, cols, type and pixels in place.
  region.blob_length = bytes > 0 ? kImageBlobHeaderBytes + bytes : 0;
  store_image_time(region, time);
}

}  // namespace qz::camera
