#pragma once

#include <opencv2/core/mat.hpp>

#include "platform/media/camera_link.h"
#include "sim/scene/scene.h"

namespace sim {

// What one camera sees. It is rendered coarsely, only when asked for, and not again while the
// scanner stands still.
class Picture {
 public:
  explicit Picture(int camera) : camera_(camera) {}

  // NV12 of kImageSize pixels a side, or JPEG of half that. Valid until the next call.
  const qz::Bytes& at(const Scene& scene, double time, media::PictureFormat format);

 private:
  const int camera_;
  Eigen::Matrix4d pose_ = Eigen::Matrix4d::Zero();
  cv::Mat half_size_;
  qz::Bytes nv12_;
  qz::Bytes jpeg_;
};

}  // namespace sim
