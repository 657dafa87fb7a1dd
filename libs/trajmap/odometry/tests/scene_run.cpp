/*
 * Turns a simulated scene into scanner frames, runs the odometry on them and measures its errors
 * against the scene's exact motion. nextFrame() builds a cloud with its IMU samples, and process()
 * hands both to the odometry, times the call and compares the pose if the frame was tracked. The
 * odometry has a world frame of its own, so the first tracked frame fixes the transform to the
 * scene, and later ones reuse it. track() counts each frame without kOk as untracked, so start()
 * has to succeed first.
 */
#include "libs/trajmap/odometry/tests/scene_run.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <utility>

#include "libs/trajmap/core/angles.h"
#include "libs/trajmap/odometry/frame/pre_process_spin.h"
#include "libs/trajmap/odometry/point_budget.h"
#include "sim/scene/slam/feed.h"

namespace test {
namespace {

constexpr double kImuMarginS = 0.01;

// As the solver reduces a frame: without the highest rings, within 40 m, thinned evenly.
SLAM::LidarCloud::Ptr reducedCloud(const sim::Scene& scene, double begin, int stride) {
  // Integer division: of 64 rings 0 to 53 stay, of 32 rings 0 to 26.
  const int ring_limit = scene.settings().rings * 54 / 64;
  const SLAM::LidarCloud::Ptr all = sim::body_cloud(scene, begin, stride);
  std::erase_if(all->points, [&](const PointXYZIRT& point) { return point.ring >= ring_limit; });
  auto cloud = std::make_shared<SLAM::LidarCloud>();
  PreProcessSpin::cutRange(*all, *cloud);
  filterByLimitMaxMinSize(*cloud, 10'000);
  return cloud;
}

double angleDeg(const Eigen::Matrix3d& rotation) {
  return SLAM::toDegrees(Eigen::AngleAxisd(rotation).angle());
}

}  // namespace

SceneRun::SceneRun(sim::Scene scene, const std::optional<SLAM::LaserOdometryParams>& params,
                   const Eigen::Matrix3d& mount)
    : scene_(std::move(scene)), mount_(mount) {
  if (params) odometry_.initOdom(*params);
}

SceneRun::Frame SceneRun::nextFrame() {
  // The counter advances on each call, so a frame that is made but never processed leaves a gap in
  // time for the odometry.
  const double begin = scene_.start_time() + frames_++ * sim::kFramePeriod;
  Frame frame{
      reducedCloud(scene_, begin, stride_),
      sim::imu_samples(scene_, begin - kImuMarginS, begin + sim::kFramePeriod + kImuMarginS)};
  // The scene gives points and samples in the body frame. The mount turns scanner axes into body
  // axes, so its transpose brings them into the scanner's.
  const Eigen::Matrix3d to_scanner = mount_.linear().transpose();
  for (PointXYZIRT& point : *frame.cloud) {
    point.getVector3fMap() = to_scanner.cast<float>() * point.getVector3fMap();
  }
  for (SLAM::IMUData& sample : frame.imu) {
    sample.acc = to_scanner * sample.acc;
    sample.gyr = to_scanner * sample.gyr;
  }
  // Only the positions are cleared. The times stay, and process() reads that of the last point.
  frame.cloud->front().getVector3fMap().setZero();
  frame.cloud->back().getVector3fMap().setZero();
  return frame;
}

SceneRun::Step SceneRun::process(const Frame& frame) {
  using Clock = std::chrono::steady_clock;
  Step step{.cloud = frame.cloud, .pose = Eigen::Isometry3d::Identity()};
  const Clock::time_point began = Clock::now();
  odometry_.setImuData(frame.imu);
  step.code = odometry_.processLiDARFrame(step.cloud, step.pose.matrix(), step.velocity,
                                          step.quality, step.end_time, step.status);
  step.seconds = std::chrono::duration<double>(Clock::now() - began).count();

  if (step.code == LidarOdometry::kInitialDone) start_end_time_ = frame.cloud->back().time;
  if (step.code != LidarOdometry::kOk) return step;
  // Has to come before compare(), which dereferences the transform.
  if (!odometry_to_scene_) align(start_end_time_);
  compare(step);
  return step;
}

// The first IMU-rate pose of the first tracked frame is the odometry's start pose.
void SceneRun::align(double time) {
  std::vector<std::vector<double>> rows;
  odometry_.getIMUPoses(rows);
  Eigen::Isometry3d start = Eigen::Isometry3d::Identity();
  // Element 0 is skipped; 1 to 3 are the position and 4 to 12 the rotation by rows. Eigen's
  // default column order would read it transposed.
  start.translation() = Eigen::Vector3d(&rows[0][1]);
  start.linear() = Eigen::Matrix<double, 3, 3, Eigen::RowMajor>(&rows[0][4]);
  odometry_to_scene_ = truePose(time) * start.inverse();
}

void SceneRun::compare(Step& step) const {
  const Eigen::Isometry3d truth = truePose(step.end_time);
  const Eigen::Isometry3d pose = *odometry_to_scene_ * step.pose;
  step.position_error_m = (pose.translation() - truth.translation()).norm();
  step.attitude_error_deg = angleDeg(truth.linear().transpose() * pose.linear());
  // Row 2 of a rotation is the world's vertical seen from the body, so this angle ignores heading
  // and needs no alignment. Rounding can lift the dot product just above 1, where acos gives NaN,
  // hence the limit.
  step.tilt_error_deg = SLAM::toDegrees(
      std::acos(std::min(step.pose.linear().row(2).dot(truth.linear().row(2)), 1.0)));
  step.velocity_error_mps =
      (odometry_to_scene_->linear() * step.velocity - scene_.velocity(step.end_time)).norm();
}

std::optional<int> SceneRun::start(int max_frames) {
  for (int frames = 1; frames <= max_frames; ++frames) {
    if (step().code == LidarOdometry::kInitialDone) return frames;
  }
  return std::nullopt;
}

SceneRun::Errors SceneRun::track(int frames) {
  Errors errors;
  double squares = 0.0;
  for (int i = 0; i < frames; ++i) {
    const Step result = step();
    if (result.code != LidarOdometry::kOk) ++errors.untracked;
    // An untracked frame has an error of zero and lowers the RMS, so read the RMS together with
    // `untracked`.
    squares += result.position_error_m * result.position_error_m;
    errors.position_max_m = std::max(errors.position_max_m, result.position_error_m);
    errors.attitude_max_deg = std::max(errors.attitude_max_deg, result.attitude_error_deg);
  }
  errors.position_rms_m = std::sqrt(squares / frames);
  return errors;
}

}  // namespace test
