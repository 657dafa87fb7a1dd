/*
 * Gathers the first frames of a resting scanner and turns them into one merged cloud. Packages are
 * passed over until the IMU initializer accepts one; from then on they collect in groups_ until
 * one begins late enough to close the window. The batch step then integrates the gyroscope over
 * the whole window, fits the remaining pitch and roll, rotates the scans into the last attitude,
 * and refines and merges them. distortLidarScan stands apart: it treats a single frame and uses no
 * stored state.
 */
#include "libs/trajmap/init/static_initialization.h"

#include <span>

#include "libs/trajmap/core/angles.h"
#include "libs/trajmap/core/log.h"
#include "libs/trajmap/init/static_refinement.h"
#include "libs/trajmap/odometry/frame/point_position.h"
#include "libs/trajmap/odometry/manifold/rotation.h"

namespace {

using common::FramePackage;
using Eigen::Matrix3d;
using Eigen::Quaterniond;
using Eigen::Vector3d;

struct GyroPose {
  double time;
  Quaterniond attitude;
  Vector3d rate;  // over the step that ends here
  Vector3d acc;
};

// The attitudes from the begin of the first package to the end of the last. The gap between the
// samples of two packages is not integrated.
std::vector<GyroPose> integrateGyro(std::span<const FramePackage> window, const Vector3d& bias) {
  std::vector<GyroPose> poses{
      {window.front().lidar_beg_time, Quaterniond::Identity(), Vector3d::Zero(), Vector3d::Zero()}};
  const auto step = [&](double from, double to, const Vector3d& gyr, const Vector3d& acc) {
    // The gyroscope measures in the turning body's own frame, so each increment multiplies from
    // the right.
    const Matrix3d turned = poses.back().attitude * Exp(gyr - bias, to - from);
    poses.push_back({to, Quaterniond(turned).normalized(), gyr - bias, acc});
  };

  // Carries the first reading back to the begin of the scan; the last one is likewise held until
  // the scan's end below. Without any samples, only the initial identity pose is returned.
  if (const FramePackage& first = window.front(); !first.imu.empty()) {
    step(first.lidar_beg_time, first.imu.front().time, first.imu.front().gyr,
         first.imu.front().acc);
  }
  for (const FramePackage& package : window) {
    for (std::size_t i = 1; i < package.imu.size(); ++i) {
      const SLAM::IMUData& a = package.imu[i - 1];
      const SLAM::IMUData& b = package.imu[i];
      // The turn uses the mean of both rates, 0.12 rad/s for 0.10 and 0.14, while the acceleration
      // is the one measured at the step's end, where the new attitude applies.
      step(a.time, b.time, 0.5 * (a.gyr + b.gyr), b.acc);
    }
  }
  if (const FramePackage& last = window.back(); !last.imu.empty()) {
    step(last.imu.back().time, last.lidar_end_time, last.imu.back().gyr, last.imu.back().acc);
  }
  return poses;
}

// Every scan as seen with the last attitude. Points that are out of time order, or not strictly
// between two poses, are dropped.
std::vector<SLAM::LidarCloud> deskew(std::span<const FramePackage> window,
                                     std::span<const GyroPose> poses) {
  constexpr double kTimeMarginS = 1e-6;
  // For a unit quaternion the conjugate is the inverse, so this leads from the frame at the
  // window's begin to the one at its end.
  const Quaterniond to_end = poses.back().attitude.conjugate();
  std::vector<SLAM::LidarCloud> scans;
  std::size_t next = 0;
  for (const FramePackage& package : window) {
    // Added even if no point survives, so that scans and packages keep the same indices.
    SLAM::LidarCloud& scan = scans.emplace_back();
    for (PointXYZIRT point : *package.lidar) {
      const double time = package.lidar_beg_time + point.time;
      while (next < poses.size() && poses[next].time - time < kTimeMarginS) ++next;
      if (next == 0 || next == poses.size() || !(poses[next - 1].time < time)) continue;

      const GyroPose& before = poses[next - 1];
      const Vector3d turned = Exp(before.rate, time - before.time) * common::positionOf(point);
      common::setPosition(point, to_end * (before.attitude * turned));
      scan.push_back(point);
    }
  }
  return scans;
}

}  // namespace

void StaticInitialization::setBias(const Vector3d& acc, const Vector3d& gyr_deg_per_s) {
  acc_bias_ = acc;
  // Stored in rad/s, the unit in which it is subtracted from the samples: 1 degree per second
  // becomes 0.01745.
  gyro_bias_ = gyr_deg_per_s * SLAM::toRadians(1.0);
}

void StaticInitialization::UpdateFramePackageWithUndistortAlign(const FramePackage& package) {
  // An empty group means that rest has not been shown yet. The package that shows it is also the
  // first of the window, and later ones are not tested again.
  if (groups_.empty()) {
    if (!imu_initializer_.runInitializerOneScan(package.imu)) return;
    SLAM_LOG_DEBUG << "initial imu sucess";
  }
  groups_.push_back(package);
  const double start_time = groups_.front().lidar_beg_time;
  // With 0.5 s, a frame that begins 0.48 s after the first keeps the window open, and one at 0.58
  // s closes it. That frame is already part of the window.
  if (package.lidar_beg_time - start_time <= duration_) return;

  result_group_.lidar = std::make_shared<SLAM::LidarCloud>(batchDistortLiDARScan());
  result_group_.lidar_beg_time = start_time;
  result_group_.lidar_end_time = package.lidar_end_time;
  // Only the closing package's samples are handed on, although the times span the whole window.
  result_group_.imu = package.imu;
  init_done_ = true;
  SLAM_LOG_DEBUG << "init map sucess";
}

SLAM::LidarCloud StaticInitialization::batchDistortLiDARScan() {
  const std::vector<GyroPose> imu_poses = integrateGyro(groups_, gyro_bias_);
  end_rot_ = imu_poses.back().attitude.toRotationMatrix();

  // Available because the initializer accepted the window's first package. Multiplied by an
  // attitude, it leads from the IMU frame at that time to the levelled frame at the begin.
  const Quaterniond level(gravity_align_rot());
  std::vector<odom_init::GravitySample> samples;
  // The first pose is skipped because it marks the scan's begin and carries no accelerometer
  // reading.
  for (const GyroPose& pose : std::span(imu_poses).subspan(1)) {
    samples.push_back({level * pose.attitude, pose.acc - acc_bias_});
  }
  rot_adjustment_ = odom_init::updatePitchRoll(samples);

  const std::vector<SLAM::LidarCloud> scans = deskew(groups_, imu_poses);
  // The deskewed scans already share the frame at the window's end, so the refinement starts from
  // identity and only has to find what the gyroscope left over.
  std::vector<Eigen::Isometry3d> scan_poses(scans.size(), Eigen::Isometry3d::Identity());
  odom_init::staticMapQualityOptimization(scans, scan_poses);
  return odom_init::mergeDistortLiDARScan(scans, scan_poses);
}

SLAM::LidarCloud StaticInitialization::distortLidarScan(const FramePackage& package) {
  const Quaterniond frame_turn = integrateGyro({&package, 1}, Vector3d::Zero()).back().attitude;
  const double period = package.lidar_end_time - package.lidar_beg_time;
  SLAM::LidarCloud scan = *package.lidar;
  for (PointXYZIRT& point : scan) {
    // A frame without duration gets no correction instead of a division by zero. Otherwise a point
    // 0.025 s into a 0.1 s frame gets a quarter of the turn, 1 degree out of 4.
    const double share = period > 0.0 ? point.time / period : 0.0;
    if (share > 1.0) SLAM_LOG_DEBUG << " error point.scale > 1,check data ";
    common::setPosition(
        point, Quaterniond::Identity().slerp(share, frame_turn) * common::positionOf(point));
  }
  return scan;
}
