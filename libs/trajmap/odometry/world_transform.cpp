/*
 * Carries lidar points and their covariances into the world with the filter's state, and picks out
 * states that differ enough from the last pick. Points arrive in the body frame and need one
 * transform; covariances arrive in the lidar frame and pass through the IMU frame first.
 */
#include "libs/trajmap/odometry/world_transform.h"

#include "libs/trajmap/odometry/frame/point_position.h"
#include "libs/trajmap/odometry/manifold/rotation.h"

PointXYZIRT pointBodyToWorld(const OdomState& state, PointXYZIRT point) {
  common::setPosition(point, state.attitude * common::positionOf(point) + state.position);
  return point;
}

void transformLidar(const OdomState& state, const SLAM::LidarCloud& body, SLAM::LidarCloud& world) {
  world.resize(body.size());
  for (std::size_t i = 0; i < body.size(); ++i) world[i] = pointBodyToWorld(state, body[i]);
}

Eigen::Matrix3d transformLiDARCovToWorld(const Eigen::Vector3d& point,
                                         const odom_filter::IteratedKalman& kf,
                                         const Eigen::Matrix3d& covariance) {
  // Rotates the point's own spread, widened by the rotation's uncertainty acting through the lever
  // p, and adds the translation's; correlations between the two blocks are not used. The explicit
  // return type makes Eigen evaluate the product while r and lever still exist.
  const auto carry = [&](const Eigen::Vector3d& p, const Eigen::Matrix3d& own,
                         const manifold::SO3& rotation, int rot, int trans) -> Eigen::Matrix3d {
    const Eigen::Matrix3d r = rotation.toRotationMatrix();
    const Eigen::Matrix3d lever = manifold::hat(p);
    return r * (own + lever * kf.get_cov().block<3, 3>(rot, rot) * lever.transpose()) *
               r.transpose() +
           kf.get_cov().block<3, 3>(trans, trans);
  };
  const OdomState& state = kf.get_state();
  const Eigen::Matrix3d in_body = carry(point, covariance, state.lidar_to_imu_rot,
                                        OdomState::kLidarToImuRot, OdomState::kLidarToImuTrans);
  // The attitude's lever starts at the IMU, so the second pass takes the point in that frame.
  return carry(state.lidar_to_imu_rot * point + state.lidar_to_imu_trans, in_body, state.attitude,
               OdomState::kAttitude, OdomState::kPosition);
}

bool MotionGate::checkMotionThreshold(const OdomState& state) {
  constexpr double kMinDistanceM = 0.1;
  constexpr double kMinAngleRad = 0.01;
  // A NaN compares false with both limits and would otherwise become the new reference.
  if (!state.position.allFinite() || !state.attitude.coeffs().allFinite()) return false;
  if (reference_ && (state.position - reference_->position).norm() < kMinDistanceM &&
      state.attitude.boxminus(reference_->attitude).norm() < kMinAngleRad) {
    return false;
  }
  // Moves only on a pick, so slow motion adds up: with steps of 0.04 m the third one passes, at
  // 0.12 m.
  reference_ = state;
  return true;
}
