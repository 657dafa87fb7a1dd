#include "sim/devices/cameras/picture.h"

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "sim/scene/calibration.h"
#include "sim/scene/camera.h"

namespace sim {
namespace {

constexpr int kPixelsPerRay = 8;
constexpr int kHalfSize = kImageSize / 2;

// Chroma has half the resolution anyway, and the luma of so coarse a picture loses nothing.
void to_nv12(const cv::Mat& half_size, qz::Bytes& nv12) {
  cv::Mat planar;
  cv::cvtColor(half_size, planar, cv::COLOR_BGR2YUV_I420);
  const cv::Size quarter(kHalfSize / 2, kHalfSize / 2);
  std::uint8_t* const u = planar.ptr(kHalfSize);
  cv::Mat chroma;
  cv::merge(std::array{cv::Mat(quarter, CV_8UC1, u), cv::Mat(quarter, CV_8UC1, u + quarter.area())},
            chroma);

  nv12.resize(kImageSize * kImageSize * 3 / 2);
  const cv::Mat luma_plane(kImageSize, kImageSize, CV_8UC1, nv12.data());
  const cv::Mat chroma_plane(kHalfSize, kHalfSize, CV_8UC2, &nv12[kImageSize * kImageSize]);
  cv::resize(planar.rowRange(0, kHalfSize), luma_plane, luma_plane.size(), 0, 0, cv::INTER_NEAREST);
  cv::resize(chroma, chroma_plane, chroma_plane.size(), 0, 0, cv::INTER_NEAREST);
}

}  // namespace

const qz::Bytes& Picture::at(const Scene& scene, double time, media::PictureFormat format) {
  if (const Eigen::Matrix4d pose = scene.pose(time).matrix(); pose != pose_) {
    pose_ = pose;
    std::vector<std::uint8_t> pixels = fisheye_image(scene, camera_, time, kPixelsPerRay);
    cv::resize(cv::Mat(kImageSize, kImageSize, CV_8UC3, pixels.data()), half_size_,
               {kHalfSize, kHalfSize}, 0, 0, cv::INTER_NEAREST);
    nv12_.clear();
    jpeg_.clear();
  }
  if (format == media::PictureFormat::kJpeg) {
    if (jpeg_.empty()) cv::imencode(".jpg", half_size_, jpeg_);
    return jpeg_;
  }
  if (nv12_.empty()) to_nv12(half_size_, nv12_);
  return nv12_;
}

}  // namespace sim
