#pragma once

#include <span>
#include <vector>

#include "libs/trajmap/init/window_frame.h"

namespace odom_init {

// Two unit vectors at right angles to the direction and to each other.
Eigen::Matrix<double, 3, 2> TangentBasis(const Eigen::Vector3d& direction);

// Finds gravity and the velocities that make a window's IMU samples agree with its lidar poses, by
// two linear least-squares problems that are solved in turn. All is in the frame of those poses.
class GravityVelocitySolver {
 public:
  // The window needs at least four frames.
  GravityVelocitySolver(std::span<const data_msg> window, const ImuBias& bias, double gravity_norm);

  // Gravity for the current velocities. It points up, as a resting accelerometer reads it.
  void solver_gravity();
  // The velocities for the current gravity.
  void solver_velocity();

  const Eigen::Vector3d& gravity() const { return gravity_; }
  // At the end of the window, as the last solver_velocity() left it.
  const Eigen::Vector3d& lastVelocity() const { return blocks_.back().vel; }
  std::size_t intervalCount() const { return blocks_.size() - 1; }

 private:
  // The state at the begin of a frame, and what the IMU measured from there to its end.
  struct res_block {
    Eigen::Vector3d vel;
    Eigen::Vector3d pos;
    Eigen::Matrix3d rot;
    Eigen::Vector3d delta_v = Eigen::Vector3d::Zero();  // in the attitude `rot`
    double dt = 0.0;
  };

  void calculateImuPreintegration(std::span<const data_msg> window, const ImuBias& bias);
  Eigen::MatrixXd velocityJacobian() const;
  Eigen::VectorXd velocityResiduals() const;

  double gravity_norm_;
  Eigen::Vector3d gravity_;
  std::vector<res_block> blocks_;  // from the third frame on, and one more for the window's end
};

}  // namespace odom_init
