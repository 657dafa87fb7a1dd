#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace cv {
class Mat;
}

// Turns the cameras' raw frames into images, and two images into one picture to look at. It keeps
// the fisheye geometry, which is what point colouring expects. Any thread may use it.
class stitcherInterface {
 public:
  // The camera-model file (OpenCV YAML) may give `image_width` and `image_height`, the size of the
  // raw frames. Without them it is 1008 x 1008.
  explicit stitcherInterface(const std::string& camera_model_path);

  // NV12 to continuous 8-bit BGR. A frame of another size leaves the image empty.
  void resize(std::span<const std::uint8_t> raw_frame, cv::Mat& image) const;

  // The two images side by side as a JPEG picture; empty unless both have the same size.
  std::vector<std::uint8_t> stitch(const cv::Mat& left, const cv::Mat& right) const;

 private:
  int width_;
  int height_;
};
