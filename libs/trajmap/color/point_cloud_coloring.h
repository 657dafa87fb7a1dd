#pragma once

#include <trajmap/types.h>

#include <array>
#include <deque>
#include <optional>
#include <span>
#include <vector>

#include "libs/trajmap/color/fisheye_camera.h"
#include "libs/trajmap/color/pose_history.h"
#include "libs/trajmap/core/sensor_ext.h"

namespace SLAM {

// Gives lidar points the colour of the pixel that they project to, in each camera's newest photo of
// the last second. Camera 0 wins where both see a point. For one thread.
class PointCloudColoring {
 public:
  // The cameras in use; numbers other than 0 and 1 are ignored. Each needs both of its calibrations
  // before the first scan.
  void setCameraIndex(std::span<const int> cameras);
  void setCameraIntrinsicParam(std::span<const double, 9> matrix,
                               std::span<const double, 5> distortion, int camera);
  // Body to camera: radians about z, y and x, then the translation.
  void setLidarCameraExtrinsicParamDirect(std::span<const double, 6> extrinsic, int camera);
  // Whether the points that no camera sees are removed, or stay white with alpha 0.
  void setColorFilter(bool on) { colorFilter_ = on; }

  bool isInUse(int camera) const;

  // Drops, with an error in the log, an image of a camera not in use or one that is not 8-bit BGR.
  void pushOneImage(const IMGData& image);

  // The frame, which is in the body frame of its pose, with colours.
  ColorCloud pushOneScan(const LidarCloud& frame, const PoseNode& pose,
                         std::span<const IMUData> imu);

  // Column and row of a point in the body frame; outside every image if it is behind the camera.
  Eigen::Vector2d projectPointToImage(const Eigen::Vector3d& point, int camera) const;

 private:
  struct Camera {
    bool inUse = false;
    std::optional<FisheyeCamera> model;
    Eigen::Isometry3d extrinsic = Eigen::Isometry3d::Identity();
    std::deque<IMGData> imageQueue;
    cv::Mat chosenImage;  // for the current frame; empty when there is none
    Rigid3<double> scanToPhoto;
  };

  void chooseImage(Camera& camera, const PoseNode& scanPose) const;
  void coloringOneScan(ColorCloud& cloud) const;
  std::optional<cv::Vec3b> colourSeenBy(int camera, const Eigen::Vector3d& point) const;

  std::array<Camera, SensorExt::kCameras> cameras_;
  PoseHistory poseHistory_;
  bool colorFilter_ = true;
};

}  // namespace SLAM
