/*
 * Turns a stance that varies with time into the readings of an antenna and an IMU on a pole. The
 * stance gives tip, lean and heading, pose() makes a rigid transform of them, and imu_pose() steps
 * from there to the IMU. Rates, accelerations and velocities are differences of poses kStep apart,
 * so the stance is also asked for times just before and after the one wanted. Noise depends on
 * seed, stream and time alone.
 */
#include "sim/scene/pole.h"

#include <algorithm>

#include "sim/scene/random.h"

namespace sim {
namespace {

constexpr double kEarthRate = 7.292115e-5;
constexpr double kStep = 1e-3;  // of the numerical derivatives, s

// How far one gets who speeds up smoothly from 0 to 1 during the first second.
double eased(double time) {
  const double ramp = std::clamp(time, 0.0, 1.0);
  return ramp * ramp * ramp * (1 - ramp / 2) + std::max(time - 1, 0.0);
}

}  // namespace

Stance Swing::operator()(double time) const {
  constexpr double kCycle = 20, kPause = 4, kSlowing = 5.0 / 6;
  const double elapsed = std::max(time - still_seconds, 0.0);
  double paused = 0;
  if (pauses) {
    // Seconds since the slowing began, 15 s into a cycle. At the cycle's end the two eased() terms
    // differ by 4.5 - 0.5 = 4, just what floor() adds next, so `paused` does not jump.
    const double into_pause = std::fmod(elapsed, kCycle) - (kCycle - kPause - 1);
    paused = std::floor(elapsed / kCycle) * kPause + eased(into_pause) - eased(into_pause - kPause);
  }
  const double phase = 2 * std::numbers::pi * (eased(elapsed) - kSlowing * paused) / period;
  const double plane = phase / 11;
  return {.lean = amplitude * std::sin(phase) * Eigen::Vector2d(std::cos(plane), std::sin(plane)),
          .heading = heading + turn_per_pause * paused / kPause};
}

Eigen::Isometry3d Pole::pose(double time) const {
  const Stance stance = stance_(time);
  // Perpendicular to the lean, so that turning about it tips the top that way. For an upright pole
  // it is zero; normalized() then leaves it zero, and the angle 0 gives no rotation.
  const Eigen::Vector3d turn(-stance.lean.y(), stance.lean.x(), 0);
  return Eigen::Translation3d(stance.tip) * Eigen::AngleAxisd(turn.norm(), turn.normalized()) *
         Eigen::AngleAxisd(90 * kDegree - stance.heading, Eigen::Vector3d::UnitZ()) *
         Eigen::Translation3d(0, 0, settings_.length);
}

Eigen::Isometry3d Pole::imu_pose(double time) const {
  // The quaternion marks the mounting as a rotation; Eigen would take a plain 3x3 matrix for three
  // points to transform.
  return pose(time) * Eigen::Quaterniond(settings_.mounting) *
         Eigen::Translation3d(-settings_.lever_arm);
}

ImuSample Pole::imu(double time) const {
  const Eigen::Isometry3d before = imu_pose(time - kStep), now = imu_pose(time),
                          after = imu_pose(time + kStep);
  const Eigen::Vector3d acceleration =
      (before.translation() - 2 * now.translation() + after.translation()) / (kStep * kStep);
  const Eigen::AngleAxisd turn(before.linear().transpose() * after.linear());
  const double latitude = settings_.origin.latitude * kDegree;
  const Eigen::Vector3d earth_axis(0, std::cos(latitude), std::sin(latitude));

  const Eigen::Matrix3d to_body = now.linear().transpose();
  const Noise& noise = settings_.noise;
  Random random(settings_.seed, Stream::kImu, time);
  return {.time = time,
          .acc = to_body * (acceleration + settings_.gravity * Eigen::Vector3d::UnitZ()) +
                 noise.acc_bias + noise.acc * random.normal3(),
          .gyr = turn.axis() * turn.angle() / (2 * kStep) + to_body * earth_axis * kEarthRate +
                 noise.gyr_bias + noise.gyr * random.normal3()};
}

GnssFix Pole::gnss_fix(double time) const {
  Random random(settings_.seed, Stream::kGnss, time);
  const Eigen::Vector3d antenna =
      pose(time).translation() + settings_.noise.gnss * random.normal3();
  return {.time = time,
          .position = to_geodetic(settings_.origin, antenna),
          .velocity =
              (pose(time + kStep).translation() - pose(time - kStep).translation()) / (2 * kStep)};
}

}  // namespace sim
