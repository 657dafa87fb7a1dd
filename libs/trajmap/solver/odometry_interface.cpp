#include "libs/trajmap/solver/odometry_interface.h"

#include <algorithm>

#include "libs/trajmap/core/lidar_frame_trace.h"
#include "libs/trajmap/core/log.h"
#include "libs/trajmap/odometry/lidar_odometry.h"
#include "libs/trajmap/solver/solver_status_code.h"

namespace SLAM {
namespace {

constexpr int kSupportedScanLines[] = {128, 84};  // "JT_128" and "AIRY_84"
constexpr std::size_t kMinImuSamples = 4;
constexpr std::size_t kMinFramePoints = 100;
constexpr double kMinSpeedMetresPerSecond = 0.1;
constexpr double kFramePeriodSeconds = 0.1;

enum SceneMode { kAutomatic = 0, kAlwaysEnclosed = 2, kAlwaysOpen = 3 };
enum OdometryScene { kOpenScene = 1, kEnclosedScene = 3 };

int checkedSceneMode(int mode) {
  SLAM_LOG_INFO << "######## ODOMETRY SCENCE SET: " << mode;
  if (mode >= kAutomatic && mode <= kAlwaysOpen) return mode;
  SLAM_LOG_INFO << "######## ODOMETRY SCENCE SET: " << mode << " CHANGE TO AUTO.";
  return kAutomatic;
}

double endTimeOf(const LidarCloud& frame) { return frame.empty() ? -1 : frame.back().time; }

}  // namespace

OdometryInterface::OdometryInterface(const ParameterServer& server, const SensorExt& ext)
    : odometry_(std::make_unique<LidarOdometry>()),
      filter_(ext),
      sceneMode_(checkedSceneMode(server.getLaserOdometryParams().scene_mode)) {
  SLAM_LOG_INFO << "OdometryInterface constructed";
  if (std::ranges::count(kSupportedScanLines, ext.numScanLines) == 0) {
    SLAM_LOG_ERROR << "Unsupported LiDAR type: " << ext.numScanLines;
  }
  odometry_->setOutputPath(server.getSolverParams().strOutFolder);
  odometry_->initOdom(server.getLaserOdometryParams());
}

OdometryInterface::~OdometryInterface() { SLAM_LOG_INFO << "OdometryInterface destructed"; }

OdometryInterface::Output OdometryInterface::processLiDARFrame(const LidarCloud::Ptr& frame,
                                                               const std::vector<IMUData>& imu) {
  if (SystemStatus status; !checkInputs(*frame, imu.size(), status)) return {status};
  filter_.pointFilterAndTransIMUFrame(*frame);
  return runOdometry(frame, imu);
}

// The very first frame may start with a short batch.
bool OdometryInterface::checkInputs(const LidarCloud& frame, std::size_t imuSamples,
                                    SystemStatus& status) const {
  const bool started = outputCount_ > 0;
  if (imuSamples < kMinImuSamples) {
    ++LiDARFrameTrace::g_drop_odom_imu_few;
    SLAM_LOG_WARNING << "[LiDAR_TRACE] DROP odom imu_few size=" << imuSamples
                     << " cloud_end=" << std::fixed << endTimeOf(frame);
    SLAM_LOG_ERROR << "IMU data abnormal, size: " << imuSamples << ", time: " << std::fixed
                   << endTimeOf(frame);
    SolverStatusCode::markTooFewImuSamples(status, started);
    if (started || imuSamples == 0) return false;
  }
  if (frame.size() < kMinFramePoints) {
    ++LiDARFrameTrace::g_drop_odom_lidar_few;
    SLAM_LOG_WARNING << "[LiDAR_TRACE] DROP odom lidar_few size=" << frame.size()
                     << " cloud_end=" << std::fixed << endTimeOf(frame);
    SLAM_LOG_ERROR << "Lidar data abnormal, size: " << frame.size() << ", time: " << std::fixed
                   << endTimeOf(frame);
    SolverStatusCode::markTooFewPoints(status, started);
    return false;
  }
  return true;
}

OdometryInterface::Output OdometryInterface::runOdometry(const LidarCloud::Ptr& frame,
                                                         const std::vector<IMUData>& imu) {
  Output output;
  PoseNode& node = output.node;
  Eigen::Matrix4d pose = Eigen::Matrix4d::Zero();
  Eigen::Vector3d velocity = Eigen::Vector3d::Zero();
  Eigen::Vector3d quality = Eigen::Vector3d::Zero();
  std::string text;
  odometry_->setImuData(imu);
  const LidarOdometry::Result result =
      odometry_->processLiDARFrame(frame, pose, velocity, quality, node.time, text);
  odometry_->getIMUPoses(output.imuPoses);
  if (result != LidarOdometry::kOk) SLAM_LOG_INFO << "ODOMETRY_LOG: " << text;

  node.pose = Rigid3<double>::fromMatrix(pose);
  Eigen::Vector3d::Map(node.pos_loc) = node.pose.translation;
  node.quality = node.sol_quality[1] = static_cast<float>(quality[1]);
  node.speed = velocity.norm() >= kMinSpeedMetresPerSecond ? velocity.norm() : 0;
  mileage_ += node.speed * kFramePeriodSeconds;
  node.mileage = mileage_;
  output.status = SolverStatusCode::ofOdometryResult(result, ++outputCount_, endTimeOf(*frame));
  return output;
}

void OdometryInterface::scenceDetect(const LidarCloud& frame, const PoseNode& node, double width) {
  scenceDetector_.detect(frame, node.pose.translation, width);
}

void OdometryInterface::scenceSetting() {
  const ScenceDetector::Result& scene = scenceDetector_.getResult();
  SLAM_LOG_DEBUG << "SCENCE_DETECT: SHADOW:" << scene.shadow << ", NARROW:" << scene.narrow
                 << ", OPEN:" << scene.open << ", openRatio: " << scene.openRatio
                 << ", skyAboveTrust:" << scene.skyAboveTrust;
  const bool open = sceneMode_ == kAlwaysOpen || (sceneMode_ != kAlwaysEnclosed && scene.open);
  odometry_->setScene(open ? kOpenScene : kEnclosedScene);
}

}  // namespace SLAM
