// A walk of the scene as the window estimator's owner feeds it: odometry that drifts, RTK fixes
// and the IMU at 10 Hz.
#pragma once

#include <cmath>
#include <vector>

#include "libs/trajmap/core/geodesy.h"
#include "libs/trajmap/fusion/fused_pose_estimator.h"
#include "sim/scene/calibration.h"
#include "sim/scene/gnss.h"
#include "sim/scene/places.h"
#include "sim/scene/slam/feed.h"

namespace test {

inline constexpr double kWalkGnssNoise = 0.02;  // m, horizontal; 1.5 times that vertically

// A corridor walk with a short standing start.
inline sim::Scene estimator_scene() {
  sim::SceneSettings settings;
  settings.still_seconds = 3;
  settings.noise.gnss = kWalkGnssNoise;
  return sim::Scene(sim::corridor(170), settings);
}

// East, north and up about the scene's origin.
inline SLAM::EnuFrame scene_frame(const sim::Scene& scene) {
  const sim::Geodetic& origin = scene.settings().origin;
  return SLAM::EnuFrame(Eigen::Vector3d(origin.latitude, origin.longitude, origin.height));
}

// The settings an owner gives the estimator before its first measurement.
inline void configure_estimator(FusedPoseEstimator& estimator) {
  estimator.setSyncIntervalSlamGnss(0.05);
  estimator.setAntenna(sim::calibration().antenna);
  estimator.setGravityNorm(sim::kGravity);
  estimator.setInitialVelocity(Eigen::Vector3d::Zero());
  estimator.refreshOdometryMisalignment(Eigen::Quaterniond::Identity());
}

// Odometry that drifts: 1 % too long a step and a slow turn of 0.2 degree per 10 s.
class DriftingOdometry {
 public:
  SLAM::Rigid3<double> next(const SLAM::Rigid3<double>& truth) {
    if (!started_) {
      started_ = true;
      last_truth_ = truth;
      odometry_ = truth;
      return odometry_;
    }
    SLAM::Rigid3<double> step = last_truth_.inverse() * truth;
    step.translation *= 1.01;
    step.rotation = step.rotation * Eigen::Quaterniond(Eigen::AngleAxisd(0.2 * M_PI / 180 / 100,
                                                                         Eigen::Vector3d::UnitZ()));
    last_truth_ = truth;
    odometry_ = odometry_ * step;
    return odometry_;
  }

 private:
  bool started_ = false;
  SLAM::Rigid3<double> last_truth_;
  SLAM::Rigid3<double> odometry_;
};

// One synchronised measurement of the walk, in the order of time.
class EstimatorWalk {
 public:
  struct Measurement {
    SLAM::PoseNode pose;  // of the drifting odometry
    std::vector<SLAM::IMUData> imu;
    SLAM::GNSSNode gnss;
    SLAM::Rigid3<double> truth;
  };

  explicit EstimatorWalk(const sim::Scene& scene) : scene_(scene) {}

  // `height_error` is added to the fix's height (m).
  Measurement at(double time, double height_error = 0) {
    Measurement m;
    m.pose = sim::true_pose(scene_, time);
    m.truth = m.pose.pose;
    m.pose.pose = odometry_.next(m.truth);
    const sim::GnssFix fix = sim::gnss_fix(scene_, time);
    SLAM::RTKPoseData record;
    record.time = time;
    record.solutionType = SLAM::kRtkFixed;
    record.latitude = fix.position.latitude;
    record.longitude = fix.position.longitude;
    record.height = fix.position.height + height_error;
    record.stdDev[0] = record.stdDev[1] = static_cast<float>(kWalkGnssNoise);
    record.stdDev[2] = static_cast<float>(1.5 * kWalkGnssNoise);
    m.gnss = SLAM::GNSSNode(record);
    m.imu = sim::imu_samples(scene_, time - sim::kFramePeriod, time);
    return m;
  }

  // Pushes the measurement of that time and steps the initialisation.
  Measurement feed(FusedPoseEstimator& estimator, double time, double height_error = 0) {
    Measurement m = at(time, height_error);
    estimator.pushFusedMeasurement(m.pose, m.imu, m.gnss);
    estimator.evaluateInitConditionSufficient();
    return m;
  }

 private:
  const sim::Scene& scene_;
  DriftingOdometry odometry_;
};

}  // namespace test
