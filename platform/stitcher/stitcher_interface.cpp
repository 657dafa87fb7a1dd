#include "platform/stitcher/stitcher_interface.h"

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

namespace {

constexpr int kDefaultSide = 1008;
constexpr int kPanoramaQuality = 70;

int read_side(const std::string& path, const char* key) {
  try {
    const cv::FileStorage model(path, cv::FileStorage::READ);
    const int side = model.isOpened() && model[key].isInt() ? static_cast<int>(model[key]) : 0;
    return side > 0 && side % 2 == 0 ? side : kDefaultSide;
  } catch (const cv::Exception&) {
    return kDefaultSide;
  }
}

}  // namespace

stitcherInterface::stitcherInterface(const std::string& camera_model_path)
    : width_(read_side(camera_model_path, "image_width")),
      height_(read_side(camera_model_path, "image_height")) {
  // These conversions take a millisecond; a pool would spend more than that on waiting for work.
  cv::setNumThreads(0);
}

void stitcherInterface::resize(std::span<const std::uint8_t> raw_frame, cv::Mat& image) const {
  const int rows_with_chroma = height_ / 2 * 3;
  if (raw_frame.size() != static_cast<std::size_t>(rows_with_chroma) * width_) {
    image.release();
    return;
  }
  const cv::Mat nv12(rows_with_chroma, width_, CV_8UC1,
                     const_cast<std::uint8_t*>(raw_frame.data()));
  cv::cvtColor(nv12, image, cv::COLOR_YUV2BGR_NV12);
}

std::vector<std::uint8_t> stitcherInterface::stitch(const cv::Mat& left,
                                                    const cv::Mat& right) const {
  std::vector<std::uint8_t> jpeg;
  if (left.empty() || left.size() != right.size() || left.type() != right.type()) return jpeg;
  cv::Mat panorama;
  cv::hconcat(left, right, panorama);
  cv::imencode(".jpg", panorama, jpeg, {cv::IMWRITE_JPEG_QUALITY, kPanoramaQuality});
  return jpeg;
}
