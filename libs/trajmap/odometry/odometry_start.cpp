/*
 * Turns the first packages into the state, covariance and map that tracking starts from. Each
 * package goes to the one initialiser that the constructor created, and the caller gets nothing
 * until that one reports that it is done. Its levelled result is then turned by the initial yaw
 * and shifted by the initial position. The bias constants serve twice, as input to the initialiser
 * and as the biases of the start state, so the two have to agree.
 */
#include "libs/trajmap/odometry/odometry_start.h"

#include "libs/trajmap/core/angles.h"
#include "libs/trajmap/init/dynamic_initialization.h"
#include "libs/trajmap/init/static_initialization.h"

namespace {

constexpr int kStandingStart = 0;
constexpr double kStillWindowS = 0.5;
constexpr double kAccBiasInit[3] = {0.0009786, 0.0009786, 0.0019572};  // m/s^2
constexpr double kGyrBiasInitDegPerS[3] = {0.0012, 0.001, 0.0008};

// Position, attitude and velocity are certain: they define the world frame.
odom_filter::IteratedKalman::Covariance startCovariance() {
  // Whatever is not set below keeps a variance of exactly zero, so the matrix is singular and
  // cannot be inverted as it stands. Gravity takes two entries because a vector of fixed length
  // has only two degrees of freedom.
  OdomState::Increment variances = OdomState::Increment::Zero();
  variances.segment<3>(OdomState::kLidarToImuRot).setConstant(1e-5);
  variances.segment<3>(OdomState::kLidarToImuTrans).setConstant(1e-5);
  variances.segment<3>(OdomState::kGyroBias).setConstant(1e-4);
  variances.segment<3>(OdomState::kAccelBias).setConstant(1e-3);
  variances.segment<2>(OdomState::kGravity).setConstant(1e-5);
  return variances.asDiagonal();
}

}  // namespace

OdometryStart::OdometryStart(const SLAM::LaserOdometryParams& params)
    : initial_position_(params.initial_x, params.initial_y, params.initial_z),
      initial_yaw_(Eigen::AngleAxisd(params.initial_yaw, Eigen::Vector3d::UnitZ())) {
  const Eigen::Vector3d acc_bias(kAccBiasInit);
  const Eigen::Vector3d gyr_bias_deg(kGyrBiasInitDegPerS);
  // Any mode other than 0 takes the moving start; no value is rejected.
  if (params.initial_mode == kStandingStart) {
    standing_ = std::make_unique<StaticInitialization>();
    standing_->setBias(acc_bias, gyr_bias_deg);
    standing_->SetDuration(kStillWindowS);
  } else {
    moving_ = std::make_unique<DynamicInitialization>();
    moving_->setBias(acc_bias, gyr_bias_deg);
    moving_->set_gravitynorm(manifold::kGravity);
  }
}

OdometryStart::~OdometryStart() = default;

std::optional<StartPoint> OdometryStart::alignGravityWithDistortInitMap(
    const common::FramePackage& package) {
  // Kept across calls, so a package without IMU samples leaves the earlier sample to be returned.
  if (!package.imu.empty()) last_imu_ = package.imu.back();
  const std::optional<Levelled> result = standing_ ? stepStanding(package) : stepMoving(package);
  if (!result) return std::nullopt;

  OdomState state;
  state.attitude = manifold::SO3(Eigen::Quaterniond(initial_yaw_ * result->attitude).normalized());
  // The yaw turns about the levelled origin, before the shift. With a yaw of 90 degrees and an
  // initial position of (1, 0, 0), a levelled (2, 0, 0) becomes (1, 2, 0).
  state.position = initial_yaw_ * result->position + initial_position_;
  state.velocity = initial_yaw_ * result->velocity;
  // The state holds rad/s, while the initialisers were given degrees: 0.0012 becomes about
  // 2.09e-5.
  state.gyro_bias = Eigen::Vector3d(kGyrBiasInitDegPerS) * SLAM::toRadians(1.0);
  state.accel_bias = Eigen::Vector3d(kAccBiasInit);
  state.gravity.point = -manifold::kGravity * Eigen::Vector3d::UnitZ();
  return StartPoint{state, startCovariance(), last_imu_, result->map};
}

std::optional<OdometryStart::Levelled> OdometryStart::stepStanding(
    const common::FramePackage& package) {
  standing_->UpdateFramePackageWithUndistortAlign(package);
  if (!standing_->init_done()) return std::nullopt;
  return Levelled{standing_->gravity_align_rot() * standing_->end_rot(), Eigen::Vector3d::Zero(),
                  Eigen::Vector3d::Zero(), standing_->result_group().lidar};
}

std::optional<OdometryStart::Levelled> OdometryStart::stepMoving(
    const common::FramePackage& package) {
  moving_->start_to_get_gravity(package);
  if (!moving_->init_done()) return std::nullopt;
  const Eigen::Matrix3d level = moving_->getInitaialRot();
  return Levelled{level * moving_->getLastRot(), level * moving_->getLastTrans(),
                  level * moving_->getLastVel(), moving_->result_group().lidar};
}
