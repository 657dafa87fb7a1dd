#include "libs/trajmap/color/transform.h"

#include <algorithm>

namespace SLAM::Transform {
namespace {

constexpr double kMinRateRadPerSecond = 1e-7;
constexpr std::size_t kMinSamples = 10;

Eigen::Quaterniond turned(const Eigen::Quaterniond& rotation, const IMUData& sample, double dt) {
  return Eigen::Quaterniond(rotation.toRotationMatrix() * Exp(sample.gyr, dt)).normalized();
}

}  // namespace

Eigen::Matrix3d Exp(const Eigen::Vector3d& omega, double dt) {
  const double rate = omega.norm();
  if (rate <= kMinRateRadPerSecond) return Eigen::Matrix3d::Identity();
  return Eigen::AngleAxisd(rate * dt, omega / rate).toRotationMatrix();
}

std::vector<PoseNode> interpolatedWithImuVec(std::span<const IMUData> imu, const PoseNode& start,
                                             const PoseNode& end) {
  const std::span samples(std::ranges::lower_bound(imu, start.time, {}, &IMUData::time),
                          std::ranges::lower_bound(imu, end.time, {}, &IMUData::time));
  if (samples.size() < kMinSamples) return {};

  std::vector<PoseNode> poses(samples.size(), start);
  Eigen::Quaterniond forward = start.pose.rotation;
  for (std::size_t i = 0; i < samples.size(); ++i) {
    const double previous = i == 0 ? start.time : samples[i - 1].time;
    forward = turned(forward, samples[i], samples[i].time - previous);
    poses[i].time = samples[i].time;
    poses[i].pose.rotation = forward;
  }

  Eigen::Quaterniond backward = end.pose.rotation;
  for (std::size_t i = samples.size(); i-- > 0;) {
    const double next = i + 1 == samples.size() ? end.time : samples[i + 1].time;
    backward = turned(backward, samples[i], samples[i].time - next);
    const double share = (samples[i].time - start.time) / (end.time - start.time);
    Rigid3<double>& pose = poses[i].pose;
    pose.rotation = pose.rotation.slerp(share, backward);
    pose.translation += share * (end.pose.translation - start.pose.translation);
  }
  return poses;
}

}  // namespace SLAM::Transform
