/*
 * Runs one frame after another through prediction, thinning, map trimming, correction and map
 * insertion, timing each stage. The filter holds the working estimate, while `state_accepted_` and
 * `finite_cov_` are what it returns to when a frame is refused. The plane model links filter and
 * map: it is given the thinned cloud and the map before each update, is evaluated by the filter
 * during it, and afterwards supplies the scan quality and the neighbours needed for insertion.
 */
#include "libs/trajmap/odometry/frame_tracker.h"

#include <cmath>
#include <exception>
#include <utility>

#include "libs/trajmap/odometry/filter/stopwatch.h"
#include "libs/trajmap/odometry/world_transform.h"

namespace {

using odom_filter::Stopwatch;

constexpr std::size_t kMinSeedPoints = 6;

constexpr int kScanTargetPoints = 4000;
constexpr double kScanTargetTolerance = 0.1;
constexpr int kMaxThinningPasses = 3;
constexpr std::size_t kMaxOutputPoints = 10'000;
constexpr std::size_t kMinMatchPoints = 100;

constexpr int kMaxIterations = 3;
constexpr double kConvergenceLimit = 0.001;
constexpr double kPointVariance = 1e-4;

constexpr int kMapQualityWindow = 15;
constexpr double kMapQualityBadShare = 0.5;

constexpr double kMaxSpeedMps = 11.2;
constexpr double kMaxVerticalSpeedMps = 5.6;
constexpr double kMaxVelocityJumpMps = 2.0;

}  // namespace

// The vertical limit applies on its own: (0, 0, 6) is too fast although its norm is far below
// 11.2. The limits themselves still pass.
Verdict judgeVelocity(const Eigen::Vector3d& velocity, const Eigen::Vector3d& accepted_velocity) {
  if (velocity.norm() > kMaxSpeedMps || std::abs(velocity.z()) > kMaxVerticalSpeedMps) {
    return Verdict::TooFast;
  }
  if ((velocity - accepted_velocity).norm() > kMaxVelocityJumpMps) return Verdict::VelocityJump;
  return Verdict::Tracked;
}

FrameTracker::FrameTracker(const TrackerSettings& settings, std::unique_ptr<LocalMap> map,
                           const StartPoint& start, OdometryDiagnostics& diagnostics)
    : fixed_leaf_size_(settings.fixed_leaf_size),
      map_(std::move(map)),
      diagnostics_(diagnostics),
      state_accepted_(start.state),
      finite_cov_(start.covariance),
      propagator_(settings.imu_noise, start.last_imu),
      model_(settings.knn_points) {
  // The filter keeps a pointer to `model_`, so the tracker must stay at its address; its deleted
  // copy operations ensure that.
  kf_.set_models(std::bind_front(&PlaneModel::evaluatePlaneModel, &model_), kMaxIterations,
                 OdomState::Increment::Constant(kConvergenceLimit));
  kf_.set_state(start.state);
  kf_.set_cov(start.covariance);
  if (start.map->size() >= kMinSeedPoints) {
    SLAM::LidarCloud world;
    transformLidar(start.state, *start.map, world);
    map_->seedLocalMapFromWorldCloud(world, processed_frames_);
  }
}

FrameTracker::Result FrameTracker::track(const common::FramePackage& package,
                                         ProcessRegionTimingRecord& record) {
  Stopwatch watch;
  // Process leaves the cloud untouched when the package has no samples, so the last frame's points
  // would otherwise be matched again.
  undistorted_cloud_.clear();
  propagator_.Process(package, kf_, undistorted_cloud_);
  record.kf_predict_ms = watch.lapMs();
  if (!filterIsFinite()) return failUpdate();
  // Stored only after the check, so failUpdate cannot fall back on a covariance that failed it.
  finite_cov_ = kf_.get_cov();

  thinFrame();
  record.undistort_point_num = undistorted_cloud_.size();
  record.downsample_point_num = body_cloud_.size();
  record.feature_extraction_ms = watch.lapMs();
  if (body_cloud_.size() < kMinMatchPoints) return {Verdict::TooFewPoints, kf_.get_state()};

  // Trims around the predicted position, before the correction looks for matches.
  map_->trimLocalMap(kf_.get_state().position, processed_frames_);
  record.fov_segment_ms = watch.lapMs();

  const Result result = correct(record);
  record.kf_update_ms = watch.lapMs();
  if (result.verdict != Verdict::Tracked) return result;

  addFrameToMap(record);
  record.map_incremental_ms = watch.lapMs();
  return result;
}

void FrameTracker::thinFrame() {
  if (fixed_leaf_size_) {
    body_cloud_.clear();
    fixed_filter_.setLeafSize(*fixed_leaf_size_);
    fixed_filter_.Filter(undistorted_cloud_, body_cloud_);
    return;
  }
  downsampler_.adaptiveVoxelDownsampleByTarget(undistorted_cloud_, body_cloud_, kScanTargetPoints,
                                               kScanTargetTolerance, kMaxThinningPasses);
  // Comes after the thinning, so it affects the cloud handed out and not the points to be matched.
  filterByLimitMaxMinSize(undistorted_cloud_, kMaxOutputPoints);
}

FrameTracker::Result FrameTracker::correct(ProcessRegionTimingRecord& record) {
  if (!runUpdate(record)) return failUpdate();
  finite_cov_ = kf_.get_cov();

  // The velocity is compared with the last accepted one, so this must happen before
  // `state_accepted_` is replaced below.
  Result result{judgeVelocity(kf_.get_state().velocity, state_accepted_.velocity), kf_.get_state()};
  const bool bad_scan = model_.scanDetector().isBadScan();
  result.mean_residual = model_.scanDetector().meanResidual();
  // Each scan that gets through the update counts towards the map's quality, even if its velocity
  // is then refused. A bad map takes precedence over a bad scan.
  map_detector_.pushScan(bad_scan);
  if (map_detector_.isBadLocalMap(kMapQualityWindow, kMapQualityBadShare)) {
    result.quality = Quality::BadLocalMap;
  } else if (bad_scan) {
    result.quality = Quality::BadScan;
  }

  if (result.verdict == Verdict::Tracked) {
    state_accepted_ = result.state;
  } else {
    // Only the state goes back here; failUpdate restores the covariance as well.
    kf_.set_state(state_accepted_);
  }
  return result;
}

// An exception from the matching or the solver counts as a failed update rather than leaving the
// tracker. The model must be given its frame before the filter starts to call it.
bool FrameTracker::runUpdate(ProcessRegionTimingRecord& record) {
  Stopwatch watch;
  try {
    model_.beginFrame(body_cloud_, *map_);
    const odom_filter::IteratedUpdateProfile profile = kf_.runIteratedUpdate(kPointVariance);
    diagnostics_.accumulateKfFrameProfile(profile, model_.statistics());
    record.solve_h_ms = profile.solve_time * odom_filter::kMsPerSecond;
  } catch (const std::exception&) {
    return false;
  }
  record.kf_update_solver_ms = watch.lapMs();
  return filterIsFinite();
}

bool FrameTracker::filterIsFinite() const {
  return kf_.get_state().isFinite() && kf_.get_cov().allFinite();
}

FrameTracker::Result FrameTracker::failUpdate() {
  kf_.set_state(state_accepted_);
  // After a failed correction this is the covariance of the frame's own prediction; after a failed
  // prediction it dates from before the frame.
  kf_.set_cov(finite_cov_);
  return {Verdict::UpdateFailed, state_accepted_};
}

void FrameTracker::addFrameToMap(ProcessRegionTimingRecord& record) {
  Stopwatch watch;
  transformLidar(state_accepted_, body_cloud_, world_cloud_);
  record.world_transform_ms = watch.lapMs();
  record.map = map_->addFrameToMap(world_cloud_, model_.nearest(), processed_frames_);
  // Grows with tracked frames only. The map has just been given the index counted from 0, while
  // the diagnostics below get the number of frames so far.
  ++processed_frames_;
  diagnostics_.bufferCurrentFrameDiagnostics(
      {processed_frames_, model_.statistics().effective_points,
       model_.statistics().mean_abs_residual, state_accepted_.gyro_bias,
       state_accepted_.accel_bias});
}
