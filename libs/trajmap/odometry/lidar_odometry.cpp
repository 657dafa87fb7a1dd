/*
 * Feeds lidar frames and IMU samples through the odometry and turns the outcome into return codes,
 * status texts and the caller's output variables. A frame is first paired with its samples; until
 * the start has found its initial state the frames go there, and from then on to the tracker,
 * which takes over the map. The pipeline owns the buffer, the diagnostics and both phases, and
 * configuring it begins again with the start. IMU samples have to be set before the frame that
 * needs them, as pairing fails on an empty buffer.
 */
#include "libs/trajmap/odometry/lidar_odometry.h"

#include <algorithm>
#include <cmath>
#include <iomanip>
#include <iostream>
#include <optional>
#include <string_view>

#include "libs/trajmap/core/lidar_frame_trace.h"
#include "libs/trajmap/odometry/filter/stopwatch.h"
#include "libs/trajmap/odometry/frame_tracker.h"
#include "libs/trajmap/odometry/maps/kd_tree_local_map.h"
#include "libs/trajmap/odometry/maps/voxel_local_map.h"

namespace {

using odom_filter::Stopwatch;

constexpr double kFramePeriodS = 0.1;
constexpr double kMaxFrameGapS = 0.12;
constexpr float kMinOutputRangeM = 1.0F;

// The text is only a view, so it must point to something that outlives the answer, as the string
// literals used here do.
struct Answer {
  LidarOdometry::Result code;
  std::string_view text;
};

// There is no default case, so compilers can warn about a verdict that has been forgotten. A
// failed update and a velocity jump share a code and differ only in their text.
Answer answerFor(Verdict verdict) {
  switch (verdict) {
    case Verdict::Tracked:
      break;
    case Verdict::TooFewPoints:
      return {LidarOdometry::kPointsLess, "POINTS_LESS"};
    case Verdict::UpdateFailed:
      return {LidarOdometry::kUpdateRejected, "ENV_OUT_FAILURED"};
    case Verdict::TooFast:
      return {LidarOdometry::kSpeedOut, "SPEED_OUT_FAILURED"};
    case Verdict::VelocityJump:
      return {LidarOdometry::kUpdateRejected, "ACCELERATE_OUT_FAILURED"};
  }
  return {LidarOdometry::kOk, "OK"};
}

// The caller's variables for one frame.
struct Outputs {
  // A failed update writes nothing, and too few points give only the predicted pose. Refused
  // velocities still deliver the full estimate, so the caller has to look at the code. The bottom
  // row of `pose` and the third entry of `quality` keep the caller's values.
  void write(const FrameTracker::Result& result, double frame_end_time) const {
    if (result.verdict == Verdict::UpdateFailed) return;
    pose.topLeftCorner<3, 3>() = result.state.attitude.toRotationMatrix();
    pose.topRightCorner<3, 1>() = result.state.position;
    if (result.verdict == Verdict::TooFewPoints) return;
    velocity = result.state.velocity;
    quality[0] = static_cast<int>(result.quality);
    quality[1] = result.mean_residual;
    end_time = frame_end_time;
  }

  Eigen::Matrix4d& pose;
  Eigen::Vector3d& velocity;
  Eigen::Vector3d& quality;
  double& end_time;
};

void reportLidarLoss(double last_end, double end) {
  const double gap = end - last_end;
  // A gap of 0.3 s rounds to 3 periods, so 2 frames are missing. A gap of 0.13 s rounds to 1 and
  // would give 0, but since a loss is being reported at least 1 is stated.
  const long missed = std::max(std::lround(gap / kFramePeriodS) - 1, 1L);
  ++SLAM::LiDARFrameTrace::g_lio_loss_report;
  SLAM_LOG_WARNING << "[LiDAR_TRACE] LIO lidar_loss dt=" << gap << " miss_est~" << missed
                   << std::fixed << std::setprecision(6) << " last_end=" << last_end
                   << " cur_end=" << end;
  std::cout << "lidar loss dt: " << gap << " timestamp: " << end << '\n';
}

void writeOutputCloud(const SLAM::LidarCloud& undistorted, double begin_time,
                      SLAM::LidarCloud& cloud) {
  cloud.clear();
  // Taken by value, since the time is changed while the tracker's cloud must stay as it is.
  for (PointXYZIRT point : undistorted) {
    // The negated comparison also drops points with NaN coordinates.
    if (!(point.getVector3fMap().norm() >= kMinOutputRangeM)) continue;
    // Turns the times, which are relative to the frame's begin, back into absolute ones.
    point.time += begin_time;
    cloud.push_back(point);
  }
}

// The values are matched to the stages by position alone. Pairing time is taken out of the
// preprocessing and the total, and the correction is split into the solver's part and the rest.
LioStageTiming stagesOf(const ProcessRegionTimingRecord& r, double pairing_ms, double elapsed_ms) {
  return {{r.preprocess_ms - pairing_ms, r.kf_predict_ms, r.feature_extraction_ms, r.fov_segment_ms,
           r.kf_update_solver_ms, r.solve_h_ms, r.kf_update_ms - r.kf_update_solver_ms,
           r.map_incremental_ms, r.output_cloud_ms, elapsed_ms - pairing_ms}};
}

}  // namespace

// Pairs each frame with its IMU samples and hands it to the start or, after that, to the tracker.
class LidarOdometry::Pipeline {
 public:
  // Works with default parameters and a k-d tree map until configure replaces both the map and the
  // start.
  Pipeline()
      : settings_(TrackerSettings::from({})),
        map_(std::make_unique<KdTreeLocalMap>(settings_.map_resolution, settings_.detection_range)),
        start_(std::in_place, SLAM::LaserOdometryParams{}) {}

  // Writes out what the diagnostics still hold before they are destroyed.
  ~Pipeline() {
    diagnostics_.FlushProcessRegionTimingLog();
    diagnostics_.appendLioFrameDiagnosticsToFile();
  }

  void configure(const SLAM::LaserOdometryParams& params);
  Answer process(SLAM::LidarCloud& cloud, const Outputs& outputs);

  OdometryDiagnostics& diagnostics() { return diagnostics_; }
  common::ImuQueue& imuBuffer() { return imu_buffer_; }
  const std::optional<FrameTracker>& tracker() const { return tracker_; }

 private:
  Answer runStages(SLAM::LidarCloud& cloud, const Outputs& outputs,
                   ProcessRegionTimingRecord& record);
  void countFrame();
  Answer continueStart();

  TrackerSettings settings_;
  OdometryDiagnostics diagnostics_;
  common::ImuQueue imu_buffer_;
  common::FramePackage measures_;
  std::optional<double> last_lidar_time_;

  // These two exist until the tracker takes over.
  std::unique_ptr<LocalMap> map_;
  std::optional<OdometryStart> start_;
  // Keeps a reference to `diagnostics_`, which is declared earlier and is therefore destroyed
  // later.
  std::optional<FrameTracker> tracker_;
};

void LidarOdometry::Pipeline::configure(const SLAM::LaserOdometryParams& params) {
  settings_ = TrackerSettings::from(params);
  tracker_.reset();
  // The previous map may have moved into the tracker, so a new start needs a new one.
  map_ = std::make_unique<VoxelLocalMap>(settings_.map_resolution, settings_.knn_points,
                                         settings_.points_per_voxel);
  start_.emplace(params);
  diagnostics_.setUsesVoxelMap(true);
  diagnostics_.setEnableProcessRegionTiming(params.enable_process_region_timing);
  diagnostics_.setEnableLioFrameDiagnostics(params.enable_lio_frame_diagnostics);
  diagnostics_.resetLioTimingSession();
}

Answer LidarOdometry::Pipeline::process(SLAM::LidarCloud& cloud, const Outputs& outputs) {
  Stopwatch watch;
  ProcessRegionTimingRecord record{.input_point_num = cloud.size()};
  const Answer answer = runStages(cloud, outputs, record);
  // If pairing failed, this is still the end of the last paired frame, or 0 if there was none.
  record.lidar_end_time = measures_.lidar_end_time;
  record.return_code = answer.code;
  record.status = answer.text;
  record.total_ms = watch.lapMs();
  diagnostics_.RecordProcessRegionTiming(record);
  return answer;
}

Answer LidarOdometry::Pipeline::runStages(SLAM::LidarCloud& cloud, const Outputs& outputs,
                                          ProcessRegionTimingRecord& record) {
  const Stopwatch since_start;
  const bool paired = common::pairFrameWithImu(cloud, imu_buffer_, measures_);
  const double pairing_ms = since_start.elapsedMs();
  if (paired) countFrame();
  // Without a tracker the frame goes to the start. The frame that completes the start is answered
  // with kInitialDone and is not tracked itself.
  if (!paired || !tracker_) {
    const Answer answer = paired ? continueStart() : Answer{kUnsyncData, "UNSYNC_DATA"};
    record.preprocess_ms = since_start.elapsedMs();
    return answer;
  }
  record.preprocess_ms = since_start.elapsedMs();

  const FrameTracker::Result result = tracker_->track(measures_, record);
  outputs.write(result, measures_.lidar_end_time);
  if (result.verdict == Verdict::Tracked) {
    Stopwatch watch;
    // Overwrites the caller's input, which is possible because pairing made a copy. With other
    // verdicts the caller's cloud stays as it came in.
    writeOutputCloud(tracker_->undistortedCloud(), measures_.lidar_beg_time, cloud);
    record.output_cloud_ms = watch.lapMs();
    diagnostics_.accumulateLioStageTiming(stagesOf(record, pairing_ms, since_start.elapsedMs()));
    record.timing_summary_ms = watch.lapMs();
  }
  return answerFor(result.verdict);
}

void LidarOdometry::Pipeline::countFrame() {
  const double end = measures_.lidar_end_time;
  // Frames are counted from the first paired one, also during the start. The first has no
  // predecessor and so cannot report a loss.
  if (last_lidar_time_ && end - *last_lidar_time_ > kMaxFrameGapS) {
    reportLidarLoss(*last_lidar_time_, end);
  }
  last_lidar_time_ = end;
  ++SLAM::LiDARFrameTrace::g_lio_processed;
}

Answer LidarOdometry::Pipeline::continueStart() {
  // `start_` must hold a value here. It does as long as there is no tracker, because the two are
  // exchanged below and configure sets them back together.
  const std::optional<StartPoint> start = start_->alignGravityWithDistortInitMap(measures_);
  if (!start) return {kWaitInitial, "WAIT_INITIAL"};
  // The map moves into the tracker and leaves `map_` empty. The start is dropped only after its
  // result has been used.
  tracker_.emplace(settings_, std::move(map_), *start, diagnostics_);
  start_.reset();
  return {kInitialDone, "INITIAL_DONE"};
}

LidarOdometry::LidarOdometry(SLAM::IAppender* appender) : pipeline_(std::make_unique<Pipeline>()) {
  SLAM::attachLogAppender(appender);
}

// Defined here because destroying the pointer needs the complete Pipeline type, which the header
// does not have to know.
LidarOdometry::~LidarOdometry() = default;

void LidarOdometry::setOutputPath(const std::string& folder) {
  pipeline_->diagnostics().setOutputPath(folder);
}

void LidarOdometry::initOdom(const SLAM::LaserOdometryParams& params) {
  pipeline_->configure(params);
  scene_ = params.scene_mode;
}

void LidarOdometry::setImuData(const std::vector<SLAM::IMUData>& samples) {
  // Replaces the buffer, so samples left over from earlier frames are lost unless the caller
  // passes them again.
  pipeline_->imuBuffer().assign(samples.begin(), samples.end());
}

LidarOdometry::Result LidarOdometry::processLiDARFrame(const SLAM::LidarCloud::Ptr& cloud,
                                                       Eigen::Matrix4d& pose,
                                                       Eigen::Vector3d& velocity,
                                                       Eigen::Vector3d& quality, double& end_time,
                                                       std::string& status) {
  // The cloud must not be null. The output references are bound for this one call and are not
  // kept.
  const Answer answer = pipeline_->process(*cloud, {pose, velocity, quality, end_time});
  status = answer.text;
  return answer.code;
}

void LidarOdometry::getIMUPoses(std::vector<std::vector<double>>& rows) const {
  // Without a tracker nothing else would clear the rows, and the caller would see old ones.
  rows.clear();
  if (pipeline_->tracker()) pipeline_->tracker()->propagator().getIMUPoses(rows);
}
