/*
 * Converts what the simulated sensors deliver into the SLAM library's clouds, samples, images and
 * text. The three cloud functions build on each other: raw returns, then echoes alone in body
 * axes, then those moved to the frame's end. Samples and epochs are counted in whole periods from
 * the scene's start, so neighbouring intervals neither share nor miss one.
 */
#include "sim/scene/slam/feed.h"

#include <cmath>

#include "sim/scene/camera.h"
#include "sim/scene/gnss.h"
#include "sim/scene/lidar.h"

namespace sim {
namespace {

// Times that differ by less are the same instant: a Unix time has only about seven decimals.
constexpr double kSameInstant = 1e-5;

SLAM::LidarCloud::Ptr to_cloud(const std::vector<LidarReturn>& returns,
                               Eigen::Vector3f LidarReturn::*position) {
  auto cloud = std::make_shared<SLAM::LidarCloud>();
  cloud->reserve(returns.size());
  for (const LidarReturn& echo : returns) {
    PointXYZIRT point;
    point.getVector3fMap() = echo.*position;
    point.intensity = echo.intensity;
    point.ring = echo.ring;
    point.time = echo.time;
    cloud->push_back(point);
  }
  return cloud;
}

// How many whole periods after the scene's start a time lies.
long long periods(const Scene& scene, double time, double period) {
  // Rounds down for negative numbers too. A cast alone would turn -0.0001 into 0, and gga_file()
  // would skip the epoch at the scene's start.
  return static_cast<long long>(std::floor((time - scene.start_time()) / period));
}

}  // namespace

SLAM::LidarCloud::Ptr lidar_cloud(const Scene& scene, double start_time, int stride) {
  return to_cloud(lidar_frame(scene, start_time, stride), &LidarReturn::point);
}

SLAM::LidarCloud::Ptr body_cloud(const Scene& scene, double start_time, int stride) {
  std::vector<LidarReturn> returns = lidar_frame(scene, start_time, stride);
  // Must come before the conversion, as to_cloud() does not pass the range on.
  std::erase_if(returns, [](const LidarReturn& echo) { return echo.range == 0; });
  return to_cloud(returns, &LidarReturn::in_body);
}

SLAM::LidarCloud::Ptr undistorted_cloud(const Scene& scene, double start_time, int stride) {
  SLAM::LidarCloud::Ptr cloud = body_cloud(scene, start_time, stride);
  const Eigen::Isometry3d world_to_end = scene.pose(start_time + kFramePeriod).inverse();
  for (PointXYZIRT& point : *cloud) {
    // From the body at the echo's own time to the world, then into the body at the frame's end. In
    // double, since only the result is small enough for float.
    const Eigen::Vector3d in_world = scene.pose(point.time) * point.getVector3fMap().cast<double>();
    point.getVector3fMap() = (world_to_end * in_world).cast<float>();
  }
  return cloud;
}

std::vector<SLAM::IMUData> imu_samples(const Scene& scene, double after, double until) {
  std::vector<SLAM::IMUData> samples;
  // For the interval from 0.1 to 0.2 s after the start, i runs from 51 to 100: the sample at 0.1
  // is left out and the one at 0.2 taken. The tolerance keeps rounding from moving either end by
  // one.
  const long long last = periods(scene, until + kSameInstant, kImuPeriod);
  for (long long i = periods(scene, after + kSameInstant, kImuPeriod) + 1; i <= last; ++i) {
    const ImuSample sample = scene.imu(scene.start_time() + i * kImuPeriod);
    samples.push_back({sample.time, sample.acc, sample.gyr});
  }
  return samples;
}

SLAM::IMGData camera_image(const Scene& scene, int camera, double time, int block) {
  std::vector<std::uint8_t> pixels = fisheye_image(scene, camera, time, block);
  // The Mat merely points into `pixels`, which ends with this function, so the clone has to own a
  // copy.
  return {camera, time, cv::Mat(kImageSize, kImageSize, CV_8UC3, pixels.data()).clone()};
}

std::string gga_file(const Scene& scene, double from, double until) {
  std::string text;
  const long long last = periods(scene, until - kSameInstant, kFramePeriod);
  for (long long i = periods(scene, from - kSameInstant, kFramePeriod) + 1; i <= last; ++i) {
    const GnssFix fix = gnss_fix(scene, scene.start_time() + i * kFramePeriod);
    text += rmc_sentence(fix) + gga_sentence(fix);
  }
  return text;
}

SLAM::PoseNode true_pose(const Scene& scene, double time) {
  const Eigen::Isometry3d pose = scene.pose(time);
  SLAM::PoseNode node;
  node.time = time;
  node.pose = {pose.translation(), Eigen::Quaterniond(pose.linear())};
  Eigen::Vector3d::Map(node.pos_loc) = pose.translation();
  return node;
}

}  // namespace sim
