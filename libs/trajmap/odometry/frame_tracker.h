#pragma once

#include <memory>
#include <optional>

#include "libs/trajmap/odometry/imu_propagator.h"
#include "libs/trajmap/odometry/maps/local_map.h"
#include "libs/trajmap/odometry/odometry_diagnostics.h"
#include "libs/trajmap/odometry/odometry_start.h"
#include "libs/trajmap/odometry/plane_model.h"
#include "libs/trajmap/odometry/point_budget.h"
#include "libs/trajmap/odometry/tracker_settings.h"

enum class Verdict { Tracked, TooFewPoints, UpdateFailed, TooFast, VelocityJump };

// Whether a hand-held scanner can have that velocity, and can have reached it from the last
// accepted one.
Verdict judgeVelocity(const Eigen::Vector3d& velocity, const Eigen::Vector3d& accepted_velocity);

// The odometry once it has started: predicts with the IMU, corrects against the local map and adds
// the frame to that map. One thread at a time.
class FrameTracker {
 public:
  enum class Quality { Good = 0, BadScan = 1, BadLocalMap = 2 };

  struct Result {
    Verdict verdict = Verdict::Tracked;
    OdomState state;  // as estimated, even if it was then refused
    Quality quality = Quality::Good;
    double mean_residual = 0.0;
  };

  // Seeds the empty map. `diagnostics` must outlive the tracker.
  FrameTracker(const TrackerSettings& settings, std::unique_ptr<LocalMap> map,
               const StartPoint& start, OdometryDiagnostics& diagnostics);
  FrameTracker(const FrameTracker&) = delete;
  FrameTracker& operator=(const FrameTracker&) = delete;

  // With too few points the filter keeps its prediction; every other refusal takes it back to the
  // last accepted state. Only a tracked frame enters the map. Fills its stages of `record`.
  Result track(const common::FramePackage& package, ProcessRegionTimingRecord& record);

  // The last frame as seen from its end, with times relative to its begin.
  const SLAM::LidarCloud& undistortedCloud() const { return undistorted_cloud_; }
  const ImuPropagator& propagator() const { return propagator_; }

 private:
  void thinFrame();
  Result correct(ProcessRegionTimingRecord& record);
  bool runUpdate(ProcessRegionTimingRecord& record);
  bool filterIsFinite() const;
  Result failUpdate();
  void addFrameToMap(ProcessRegionTimingRecord& record);

  std::optional<float> fixed_leaf_size_;
  std::unique_ptr<LocalMap> map_;
  OdometryDiagnostics& diagnostics_;

  odom_filter::IteratedKalman kf_;
  OdomState state_accepted_;
  odom_filter::IteratedKalman::Covariance finite_cov_;  // the newest that was finite
  ImuPropagator propagator_;
  PlaneModel model_;
  PrecisionDetect map_detector_;
  filter::VoxelFilter<PointXYZIRT> fixed_filter_;
  AdaptiveDownsampler downsampler_;
  int processed_frames_ = 0;

  SLAM::LidarCloud undistorted_cloud_;
  SLAM::LidarCloud body_cloud_;   // thinned
  SLAM::LidarCloud world_cloud_;  // the same points in the world
};
