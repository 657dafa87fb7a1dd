/*
 * Integrates a frame's IMU samples into the filter and records a pose at each sample, then uses
 * those poses to move the lidar points to where they would appear from the frame's end. The last
 * sample and the last frame's end time carry over between calls, so the next frame continues where
 * this one stopped. Frames therefore have to arrive in time order.
 */
#include "libs/trajmap/odometry/imu_propagator.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "libs/trajmap/odometry/frame/point_position.h"
#include "libs/trajmap/odometry/manifold/rotation.h"

using common::ImuPoseSample;

ImuPropagator::ImuPropagator(const ImuNoise& noise, const SLAM::IMUData& last_imu)
    : last_imu_(last_imu) {
  // This is a view into `process_noise_`, so the assignments below write to the matrix itself.
  auto variances = process_noise_.diagonal();
  variances.segment<3>(odom_filter::kGyroNoise).setConstant(noise.gyr);
  variances.segment<3>(odom_filter::kAccelNoise).setConstant(noise.acc);
  variances.segment<3>(odom_filter::kGyroBiasWalk).setConstant(noise.gyr_bias);
  variances.segment<3>(odom_filter::kAccelBiasWalk).setConstant(noise.acc_bias);
}

void ImuPropagator::Process(const common::FramePackage& package, odom_filter::IteratedKalman& kf,
                            SLAM::LidarCloud& cloud) {
  if (package.imu.empty() || !package.lidar) return;
  propagate(package, kf);
  cloud = *package.lidar;
  undistortFrame(cloud);
}

void ImuPropagator::propagate(const common::FramePackage& package,
                              odom_filter::IteratedKalman& kf) {
  // Has to refer to the filter's own state, since it is read again after each predict below.
  const OdomState& state = kf.get_state();
  const double reached = lidar_end_time_;  // the filter has been predicted this far already
  imu_poses_.clear();
  recordPose(0.0, state);

  OdomInput input;
  for (const SLAM::IMUData& sample : package.imu) {
    // Replaced even if the sample is skipped below, so that the next interval averages its two
    // true neighbours.
    const SLAM::IMUData previous = std::exchange(last_imu_, sample);
    if (sample.time < reached) continue;
    input = {.accel = 0.5 * (previous.acc + sample.acc), .gyro = 0.5 * (previous.gyr + sample.gyr)};
    // Starts at whichever is later, the previous sample or the time already reached. With a
    // previous sample at 9.998 s, 10.000 s reached and a new sample at 10.003 s, the step is 3 ms
    // instead of 5.
    kf.predict(sample.time - std::max(previous.time, reached), process_noise_, input);
    last_angvel_ = input.gyro - state.gyro_bias;
    last_acc_ = state.attitude * (input.accel - state.accel_bias) + state.gravity.point;
    recordPose(sample.time - package.lidar_beg_time, state);
  }
  // Bridges the rest of the frame after its last sample with the last averaged reading.
  kf.predict(std::abs(package.lidar_end_time - last_imu_.time), process_noise_, input);

  lidar_beg_time_ = package.lidar_beg_time;
  lidar_end_time_ = package.lidar_end_time;
  frame_end_rot_ = state.attitude;
  frame_end_pos_ = state.position;
}

void ImuPropagator::recordPose(double time_offset, const OdomState& state) {
  imu_poses_.push_back({time_offset, last_acc_, last_angvel_, state.velocity, state.position,
                        state.attitude.toRotationMatrix()});
}

void ImuPropagator::undistortFrame(SLAM::LidarCloud& cloud) const {
  // The loop below runs in parallel; each iteration writes only its own point and reads poses that
  // no longer change.
  const Eigen::Matrix3d world_to_end = frame_end_rot_.toRotationMatrix().transpose();
#pragma omp parallel for schedule(static)
  for (std::size_t i = 0; i < cloud.size(); ++i) {
    PointXYZIRT& point = cloud[i];
    // Also skips NaN times. The upper bound guarantees that the search below finds a pose.
    if (!(point.time >= 0.0 && point.time <= imu_poses_.back().time_offset)) continue;
    const auto upper =
        std::ranges::lower_bound(imu_poses_, point.time, {}, &ImuPoseSample::time_offset);
    // The first pose has offset 0, so a later point has a pose before it and a point at exactly 0
    // uses the first pose itself.
    const auto lower = upper->time_offset == point.time ? upper : std::prev(upper);

    // With poses at 0, 5 and 10 ms, a point at 7 ms starts from the pose at 5 ms and moves on for
    // 2 ms. The rates come from the pose at 10 ms, which holds the motion of the interval ending
    // there.
    const double dt = point.time - lower->time_offset;
    const Eigen::Vector3d turned = lower->rot * (Exp(upper->gyr, dt) * common::positionOf(point));
    const Eigen::Vector3d shift =
        lower->pos + lower->vel * dt + 0.5 * upper->acc * dt * dt - frame_end_pos_;
    common::setPosition(point, world_to_end * (turned + shift));
  }
}

void ImuPropagator::getIMUPoses(std::vector<std::vector<double>>& rows) const {
  // One time, 3 for position, 9 for rotation, 3 each for acceleration, angular rate and velocity,
  // and the begin time: 1 + 3 + 9 + 9 + 1 = 23.
  constexpr int kSampleRowSize = 23;
  rows.clear();
  if (imu_poses_.empty()) return;
  for (const ImuPoseSample& pose : imu_poses_) {
    Eigen::Matrix<double, kSampleRowSize, 1> row;
    row << lidar_beg_time_ + pose.time_offset, pose.pos, pose.rot.reshaped<Eigen::RowMajor>(),
        pose.acc, pose.gyr, pose.vel, lidar_beg_time_;
    rows.emplace_back(row.begin(), row.end());
  }
  const Eigen::Vector3d& p = frame_end_pos_;
  const Eigen::Quaterniond& q = frame_end_rot_;
  rows.push_back(
      {lidar_end_time_, p.x(), p.y(), p.z(), q.w(), q.x(), q.y(), q.z(), lidar_beg_time_});
}
