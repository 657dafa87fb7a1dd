#pragma once

#include <array>

#include "libs/trajmap/odometry/manifold/manifold.h"

// What the odometry estimates. Its error state has 23 entries. Its flat form, in which time
// derivatives are given, has 24, because gravity takes three there and not two.
struct OdomState {
  static constexpr int kDof = 23;
  static constexpr int kFlat = 24;
  using Increment = Eigen::Matrix<double, kDof, 1>;
  using Derivative = Eigen::Matrix<double, kFlat, 1>;

  // Where each component begins, in both forms.
  enum Index {
    kPosition = 0,
    kAttitude = 3,
    kLidarToImuRot = 6,
    kLidarToImuTrans = 9,
    kVelocity = 12,
    kGyroBias = 15,
    kAccelBias = 18,
    kGravity = 21,
  };
  static constexpr std::array vect_state{kPosition, kLidarToImuTrans, kVelocity, kGyroBias,
                                         kAccelBias};
  static constexpr std::array SO3_state{kAttitude, kLidarToImuRot};

  void boxplus(const Increment& delta, double scale = 1.0);
  void integrate(const Derivative& derivative, double dt);
  // The increment that takes `other` to this state.
  Increment boxminus(const OdomState& other) const;
  bool isFinite() const;

  manifold::vect position = manifold::vect::Zero();  // of the IMU in the world
  manifold::SO3 attitude;                            // world from IMU
  manifold::SO3 lidar_to_imu_rot;
  manifold::vect lidar_to_imu_trans = manifold::vect::Zero();
  manifold::vect velocity = manifold::vect::Zero();  // in the world
  manifold::vect gyro_bias = manifold::vect::Zero();
  manifold::vect accel_bias = manifold::vect::Zero();
  manifold::S2 gravity;  // in the world, pointing down once the odometry has started
};

// The IMU's readings over one step.
struct OdomInput {
  manifold::vect accel = manifold::vect::Zero();
  manifold::vect gyro = manifold::vect::Zero();
};
