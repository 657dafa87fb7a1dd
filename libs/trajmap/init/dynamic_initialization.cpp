/*
 * Finds the attitude, poses and speed of a scanner that starts while moving. Each package's points
 * are turned to one attitude and matched against the scan before, and the scan joins frames_ if
 * the motion is slow and even; one that fails empties the window. Once 20 in a row have passed,
 * solveWindow estimates gravity and velocities, and FineOptimization can then refine the same
 * window with DynamicAligner.
 */
#include "libs/trajmap/init/dynamic_initialization.h"

#include <algorithm>
#include <cmath>
#include <iostream>
#include <utility>

#include "libs/trajmap/core/angles.h"
#include "libs/trajmap/core/log.h"
#include "libs/trajmap/init/dynamic_aligner.h"
#include "libs/trajmap/init/gravity_velocity_solver.h"
#include "libs/trajmap/odometry/frame/point_position.h"
#include "libs/trajmap/odometry/manifold/rotation.h"
#include "libs/trajmap/registration/gicp_matcher.h"
#include "libs/trajmap/registration/voxel_filter.h"

namespace {

using Eigen::Quaterniond;
using Eigen::Vector3d;

constexpr float kLeafSizeM = 0.4F;
constexpr double kMaxCorrespondenceM = 10.0;
constexpr int kRegistrationIterations = 32;
constexpr int kPointsKeptInARow = 3;

constexpr double kFramePeriodS = 0.1;
constexpr double kMaxSpeedMps = 2.0;
constexpr double kMaxSpeedChangeMps = 1.0;
constexpr std::size_t kWindowFrames = 20;
constexpr int kSolverRounds = 10;

// The attitude between two IMU samples, relative to that at the package's first.
struct TurnInterval {
  double begin;
  double end;
  Quaterniond from;
  Quaterniond to;
};

// Integrates the gyro between samples with the mean of both rates less the bias: 0.2 and 0.4 rad/s
// with a bias of 0.1 turn 0.001 rad in 5 ms. Fewer than two samples give no interval.
std::vector<TurnInterval> turnIntervals(const common::FramePackage& package, const Vector3d& bias) {
  std::vector<TurnInterval> intervals;
  Eigen::Matrix3d attitude = Eigen::Matrix3d::Identity();
  for (std::size_t i = 1; i < package.imu.size(); ++i) {
    const SLAM::IMUData& a = package.imu[i - 1];
    const SLAM::IMUData& b = package.imu[i];
    const double begin = std::max(a.time, package.lidar_beg_time);
    const double end = std::min(b.time, package.lidar_end_time);
    // Leaves out gaps beyond the scan and samples with equal times, so no interval has zero length
    // and pushNewscan can divide by it.
    if (end <= begin) continue;
    const Quaterniond from(attitude);
    attitude *= Exp(0.5 * (a.gyr + b.gyr) - bias, end - begin);
    intervals.push_back({begin, end, from, Quaterniond(attitude)});
  }
  return intervals;
}

}  // namespace

struct DynamicInitialization::Registration {
  filter::VoxelFilter<pcl::PointXYZ> voxel_filter{kLeafSizeM};
  registration::GicpMatcher<pcl::PointXYZ> gicp;  // its source is the newest scan
};

DynamicInitialization::DynamicInitialization() : registration_(std::make_unique<Registration>()) {
  registration_->gicp.setMaxCorrespondenceDistance(kMaxCorrespondenceM);
  registration_->gicp.setMaximumIterations(kRegistrationIterations);
}

// Defaulted here because the unique_ptr can delete a Registration only where that type is
// complete.
DynamicInitialization::~DynamicInitialization() = default;

void DynamicInitialization::setBias(const Vector3d& acc, const Vector3d& gyr_deg_per_s) {
  bias_ = {acc, gyr_deg_per_s * SLAM::toRadians(1.0)};
}

void DynamicInitialization::start_to_get_gravity(const common::FramePackage& package) {
  const Scan deskewed = pushNewscan(package);
  if (deskewed.empty()) {
    frames_.clear();
    return;
  }
  // The registration runs first, being an argument, so updataLIOres judges the pose and speed of
  // this very scan.
  updataLIOres(package, pointcloud_registration(deskewed));
  if (frames_.size() < kWindowFrames) return;

  solveWindow();
  result_group_.lidar = std::make_shared<SLAM::LidarCloud>(getMergeMap());
  result_group_.lidar_beg_time = frames_.front().lidar_beg_time;
  result_group_.lidar_end_time = package.lidar_end_time;
  result_group_.imu = package.imu;
  init_done_ = true;
}

// Three of every four points between the first and the last IMU sample, turned into the attitude at
// the last.
DynamicInitialization::Scan DynamicInitialization::pushNewscan(
    const common::FramePackage& package) const {
  const std::vector<TurnInterval> intervals = turnIntervals(package, bias_.gyro);
  Scan scan;
  if (intervals.empty()) return scan;
  const Quaterniond to_end = intervals.back().to.conjugate();

  int kept_in_a_row = 0;
  for (const PointXYZIRT& point : *package.lidar) {
    // Counts kept points only; those dropped below for their time or position do not add to the
    // three.
    if (kept_in_a_row == kPointsKeptInARow) {
      kept_in_a_row = 0;
      continue;
    }
    const double time = package.lidar_beg_time + point.time;
    const auto interval = std::ranges::lower_bound(intervals, time, {}, &TurnInterval::end);
    // The search gives the first interval that ends at or after the point's time, or none if the
    // point is later than all. The negated comparison also drops a point whose time is NaN.
    if (interval == intervals.end() || !(interval->begin <= time)) continue;

    const double share = (time - interval->begin) / (interval->end - interval->begin);
    const Quaterniond attitude = interval->from.slerp(share, interval->to).normalized();
    pcl::PointXYZ turned;
    // `attitude` takes the point to the axes of the first sample, `to_end` from there to those of
    // the last. Only rotation is undone, not the travel during the scan.
    common::setPosition(turned, to_end * (attitude * common::positionOf(point)));
    if (!turned.getVector3fMap().allFinite()) continue;
    scan.push_back(turned);
    ++kept_in_a_row;
  }
  return scan;
}

// Moves the pose and the speed on to the scan, and returns it thinned.
DynamicInitialization::Scan::ConstPtr DynamicInitialization::pointcloud_registration(
    const Scan& deskewed) {
  const auto scan = std::make_shared<Scan>();
  registration_->voxel_filter.Filter(deskewed, *scan);
  auto& gicp = registration_->gicp;
  // The last call's source becomes the target, so a scan is matched with its predecessor and the
  // result is the step between them. The first scan has no target yet.
  gicp.swapSourceAndTarget();
  gicp.setInputSource(scan);
  if (++scan_count_ == 1) return scan;

  Scan aligned;
  gicp.align(aligned);
  Eigen::Isometry3d step(gicp.getFinalTransformation().cast<double>());
  // The matrix comes from single precision. Isometry3d inverts by transposing, so its linear part
  // must be a true rotation, and pose_ would accumulate the error.
  step.linear() = Quaterniond(step.linear()).normalized().toRotationMatrix();
  pose_ = pose_ * step;
  std::cout << "init_pose:  " << step.translation().transpose() << '\n';

  const double speed = step.translation().norm() / kFramePeriodS;
  // A change needs two speeds, and the second scan gives the first of them. A step of 0.15 m means
  // 1.5 m/s; after 0.4 m/s the change is 1.1, and the scan is refused.
  if (scan_count_ > 2) {
    curr_a_ = std::abs(speed - curr_v_);
    std::cout << "curr_v: " << speed << "\ncurr_a: " << curr_a_ << '\n';
  }
  curr_v_ = speed;
  return scan;
}

void DynamicInitialization::updataLIOres(const common::FramePackage& package, Scan::ConstPtr scan) {
  if (curr_a_ < kMaxSpeedChangeMps && curr_v_ < kMaxSpeedMps) {
    frames_.push_back(
        {std::move(scan), pose_, package.imu, package.lidar_beg_time, package.lidar_end_time});
  } else {
    // The window must be unbroken, so it starts over without this scan. pose_ runs on, since
    // solveWindow makes the poses relative to the first frame anyway.
    frames_.clear();
  }
  std::cout << "-------------->" << frames_.size() << '\n';
}

void DynamicInitialization::solveWindow() {
  // Taken before the loop, which sets the first frame's own pose to the identity.
  const Eigen::Isometry3d to_first = frames_.front().pose.inverse();
  for (odom_init::data_msg& frame : frames_) frame.pose = to_first * frame.pose;

  odom_init::GravityVelocitySolver solver(frames_, bias_, gravity_norm_);
  std::cout << "res size:" << solver.intervalCount() << '\n';
  solver.solver_gravity();
  std::cout << "get the res g: " << solver.gravity() << '\n';
  for (int round = 0; round < kSolverRounds; ++round) {
    solver.solver_velocity();
    solver.solver_gravity();
  }
  std::cout << "after refine: " << solver.gravity() << '\n';

  init_rot_ = manifold::levellingRotation(solver.gravity());
  last_pose_ = frames_.back().pose;
  last_velocity_ = solver.lastVelocity();
}

SLAM::LidarCloud DynamicInitialization::getMergeMap() const {
  const Eigen::Isometry3d to_last = frames_.back().pose.inverse();
  SLAM::LidarCloud merged;
  for (const odom_init::data_msg& frame : frames_) {
    const Eigen::Isometry3d pose = to_last * frame.pose;
    for (const pcl::PointXYZ& point : *frame.cloud) {
      PointXYZIRT moved;
      common::setPosition(moved, pose * common::positionOf(point));
      merged.push_back(moved);
    }
  }
  return merged;
}

bool DynamicInitialization::FineOptimization() {
  if (!init_done_) return false;
  std::cout << "before fine Optimization\n" << init_rot_ << '\n';
  odom_init::SystemState state{.attitude = Quaterniond(init_rot_),
                               .bias = bias_,
                               .gravity = gravity_norm_ * Vector3d::UnitZ()};
  odom_init::DynamicAligner aligner(bias_);
  // No member has changed up to here, so after a refusal the result of solveWindow still stands.
  if (!aligner.solveDynamicAlignment(state, frames_)) return false;
  SLAM_LOG_INFO << "DYNAMIC FINE INITIAL SUCESS";

  std::vector<SLAM::PoseNode> nodes;
  aligner.updatePoseSeries(state, nodes);
  // The refined poses are in the level world. frames_, last_pose_ and last_velocity_ go back to
  // the first frame's axes, and init_rot_ alone carries the levelling.
  const SLAM::Rigid3<double> to_first = nodes.front().pose.inverse();
  for (std::size_t i = 0; i < frames_.size(); ++i) {
    const SLAM::Rigid3<double> pose = to_first * nodes[i].pose;
    frames_[i].pose = Eigen::Translation3d(pose.translation) * pose.rotation;
  }
  init_rot_ = nodes.front().pose.rotation.toRotationMatrix();
  last_pose_ = frames_.back().pose;
  last_velocity_ = to_first.rotation * state.velocity;
  std::cout << "after fine Optimization\n" << init_rot_ << '\n';
  return true;
}
