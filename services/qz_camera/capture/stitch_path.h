#pragma once

#include <optional>

#include "framework/recording/image_region.h"
#include "framework/util/single_client_udp.h"
#include "platform/stitcher/stitcher_interface.h"
#include "services/qz_camera/image.h"

namespace qz::camera {

inline constexpr const char* kCameraModelPath = "/userconfig/fisheye.yaml";

bool camera_model_exists();

// Where the pairs of raw frames go: each camera's image into its shared memory, for the SLAM
// service to colour points with, and every fifth pair as a panorama to the factory's client.
class StitchPath {
 public:
  // Clears the shared memories, which is what makes their reader trust them.
  StitchPath();

  // From one thread at a time. Without a camera model the pair is dropped.
  void take(const ImagePair& frames);

  // Every 100 ms, from any thread.
  void step_client_timeout() { video_.step_timeout(); }

 private:
  void send_panorama(const cv::Mat& left, const cv::Mat& right, double time);

  std::optional<stitcherInterface> stitcher_;
  std::array<ImageRegion, kCameraCount> regions_;
  const int leap_seconds_;
  SingleClientUdp video_;
  std::uint32_t pairs_ = 0;
};

// An image that does not fit is dropped with a warning.
void write_image(laserSlamImage& region, const cv::Mat& image, double time);

}  // namespace qz::camera
