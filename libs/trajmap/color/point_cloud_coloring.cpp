/*
 * Queues the photos of each camera until a scan arrives. The scan's pose then enters the history,
 * each camera gets its photo and the transform from the scan to that photo, and the points are
 * coloured in parallel from this prepared state. Calibration, photo choice and transform meet in
 * the Camera entries, which the parallel part only reads.
 */
#include "libs/trajmap/color/point_cloud_coloring.h"

#include <algorithm>
#include <iomanip>

#include "libs/trajmap/core/cloud_tools.h"
#include "libs/trajmap/core/log.h"

namespace SLAM {
namespace {

// Equals 3000 * kImageScale, so the two constants must change together.
constexpr int kImageSidePixels = 1008;
constexpr double kImageScale = 0.336;  // the cameras are calibrated at 3000 x 3000
constexpr std::size_t kMaxQueuedImages = 50;
constexpr double kMaxImageAgeSeconds = 1.0;
// Below the 1 that isInside asks for, so such a pixel is rejected whatever the size of the image.
constexpr double kOutsideImage = -10;

constexpr std::uint8_t kSeenAlpha = 255;
// The alpha byte is 0, which is how the colour filter recognises a point that no camera saw.
constexpr std::uint32_t kUnseenColour = 0x00ffffff;

bool isCameraNumber(int camera) { return camera >= 0 && camera < SensorExt::kCameras; }

// The first row and column are never used.
bool isInside(double coordinate, int size) {
  // The smaller limit holds: an image 400 wide is read up to column 399, and a larger one only
  // within the area that the camera model covers. NaN fails both comparisons.
  return coordinate >= 1 && coordinate < std::min(size, kImageSidePixels);
}

}  // namespace

void PointCloudColoring::setCameraIndex(std::span<const int> cameras) {
  for (int number = 0; isCameraNumber(number); ++number) {
    // Each call replaces the whole selection, so a camera missing from the new list is switched
    // off.
    cameras_[number].inUse = std::ranges::find(cameras, number) != cameras.end();
  }
}

void PointCloudColoring::setCameraIntrinsicParam(std::span<const double, 9> matrix,
                                                 std::span<const double, 5> distortion,
                                                 int camera) {
  // The matrix is stored by rows, which puts fx, cx, fy and cy at 0, 2, 4 and 5. The model has
  // four coefficients, so the fifth distortion value is not used. A camera number out of range
  // throws.
  cameras_.at(camera).model.emplace(kImageSidePixels, kImageSidePixels, kImageScale, matrix[0],
                                    matrix[4], matrix[2], matrix[5], distortion[0], distortion[1],
                                    distortion[2], distortion[3]);
}

void PointCloudColoring::setLidarCameraExtrinsicParamDirect(std::span<const double, 6> extrinsic,
                                                            int camera) {
  Eigen::Isometry3d& transform = cameras_.at(camera).extrinsic;
  // The product acts from right to left: the turn about x comes first, then y, then z, and the
  // translation last.
  transform = Eigen::Translation3d(extrinsic[3], extrinsic[4], extrinsic[5]) *
              Eigen::AngleAxisd(extrinsic[0], Eigen::Vector3d::UnitZ()) *
              Eigen::AngleAxisd(extrinsic[1], Eigen::Vector3d::UnitY()) *
              Eigen::AngleAxisd(extrinsic[2], Eigen::Vector3d::UnitX());
  SLAM_LOG_INFO << "LidarCameraExtrinsicParam: " << camera << '\n' << transform.matrix();
}

bool PointCloudColoring::isInUse(int camera) const {
  return isCameraNumber(camera) && cameras_[camera].inUse;
}

void PointCloudColoring::pushOneImage(const IMGData& image) {
  // This has to come first, because the number indexes cameras_ below.
  if (!isInUse(image.camera)) {
    SLAM_LOG_ERROR << "CAM " << image.camera << "IS NOT IN USE!";
    return;
  }
  // colourSeenBy reads pixels as cv::Vec3b, which is valid only for this type.
  if (image.image.type() != CV_8UC3) {
    SLAM_LOG_ERROR << "CAM " << image.camera << " image is not 8-bit BGR.";
    return;
  }
  std::deque<IMGData>& queue = cameras_[image.camera].imageQueue;
  queue.push_back(image);
  // Only scans use up photos, so without this limit the queue would grow for as long as none
  // arrive. The 51st photo pushes out the oldest.
  if (queue.size() > kMaxQueuedImages) {
    SLAM_LOG_INFO << "InputIMG Buffer Size OverFlow MAX_IMG_SIZE, Erase " << std::setprecision(13)
                  << queue.front().time;
    queue.pop_front();
  }
}

ColorCloud PointCloudColoring::pushOneScan(const LidarCloud& frame, const PoseNode& pose,
                                           std::span<const IMUData> imu) {
  // The pose goes in before the photos are chosen: a photo taken since the previous scan needs
  // this pose as the later of its two neighbours.
  poseHistory_.add(pose, imu);
  for (Camera& camera : cameras_) chooseImage(camera, pose);
  ColorCloud cloud = cloudTools::toColorCloud(frame);
  coloringOneScan(cloud);
  return cloud;
}

Eigen::Vector2d PointCloudColoring::projectPointToImage(const Eigen::Vector3d& point,
                                                        int camera) const {
  const Eigen::Vector3d inCamera = cameras_[camera].extrinsic * point;
  // toPixel also gives pixels for directions behind the camera, and these could fall inside the
  // image.
  if (inCamera.z() <= 0) return {kOutsideImage, kOutsideImage};
  return cameras_[camera].model->toPixel(inCamera);
}

// The chosen image stays in the queue and serves the next frames too, until a newer one is due.
void PointCloudColoring::chooseImage(Camera& camera, const PoseNode& scanPose) const {
  std::deque<IMGData>& queue = camera.imageQueue;
  auto chosen = queue.end();
  // Relies on photos being queued in order of time, as the search ends at the first one newer than
  // the scan. With photos at 9.75, 10 and 12, a scan at 10.25 takes the one at 10.
  for (auto image = queue.begin(); image != queue.end() && image->time <= scanPose.time; ++image) {
    if (scanPose.time - image->time < kMaxImageAgeSeconds) chosen = image;
  }
  if (chosen == queue.end()) {
    // An empty image makes colourSeenBy pass over this camera.
    camera.chosenImage.release();
    return;
  }
  // Leaves the chosen photo at the front. The erasure invalidates `chosen`, hence front() from
  // here on.
  queue.erase(queue.begin(), chosen);
  camera.chosenImage = queue.front().image;
  if (const auto photoPose = poseHistory_.preparePhotoPose(queue.front().time)) {
    // Takes a point from the body at scan time to the world, and from there to the body at photo
    // time, which makes up for the motion between the two.
    camera.scanToPhoto = photoPose->inverse() * scanPose.pose;
  }
}

// Iterations share no lock: each writes its own point and otherwise only reads.
void PointCloudColoring::coloringOneScan(ColorCloud& cloud) const {
#pragma omp parallel for schedule(guided, 32)
  for (PointXYZIRTRGB& point : cloud) {
    point.rgba = kUnseenColour;
    for (int camera = 0; camera < SensorExt::kCameras; ++camera) {
      if (const auto bgr = colourSeenBy(camera, {point.x, point.y, point.z})) {
        point.b = (*bgr)[0];
        point.g = (*bgr)[1];
        point.r = (*bgr)[2];
        point.a = kSeenAlpha;
        break;
      }
    }
  }
  // Points are removed after the loop, since removal changes the cloud that the threads are
  // walking through.
  if (colorFilter_) {
    cloudTools::removePointsIf(cloud, [](const PointXYZIRTRGB& point) { return point.a == 0; });
  }
}

std::optional<cv::Vec3b> PointCloudColoring::colourSeenBy(int camera,
                                                          const Eigen::Vector3d& point) const {
  const cv::Mat& image = cameras_[camera].chosenImage;
  if (image.empty()) return std::nullopt;
  const Eigen::Vector2d pixel = projectPointToImage(cameras_[camera].scanToPhoto * point, camera);
  if (!isInside(pixel.x(), image.cols) || !isInside(pixel.y(), image.rows)) return std::nullopt;
  // OpenCV takes the row first, so y comes before x.
  return image.at<cv::Vec3b>(static_cast<int>(pixel.y()), static_cast<int>(pixel.x()));
}

}  // namespace SLAM
