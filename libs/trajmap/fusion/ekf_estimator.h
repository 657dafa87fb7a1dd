#pragma once

#include <trajmap/pose_types.h>

#include <Eigen/Core>
#include <Eigen/Geometry>

// An error-state Kalman filter on a pose: odometry increments predict it, GNSS antenna positions
// correct it. The error is (δp, δθ), the rotation perturbed on the right. No locks; one caller at a
// time.
class EKFEstimator {
 public:
  using Matrix6d = Eigen::Matrix<double, 6, 6>;

  EKFEstimator() = default;
  EKFEstimator(double time, const SLAM::Rigid3<double>& pose, const Matrix6d& covariance,
               const Eigen::Vector3d& leverArm, const Eigen::Vector3d& antennaReference,
               bool gnssUpdateEnabled);

  void resetEstimator(double time, const SLAM::Rigid3<double>& pose, const Matrix6d& covariance,
                      const Eigen::Vector3d& leverArm, const Eigen::Vector3d& antennaReference,
                      bool gnssUpdateEnabled);

  // One step: predicts with the increment, then corrects with the antenna position `measurement`
  // (relative to the antenna reference) unless a variance of `measurementNoise` exceeds 0.5 m² or
  // the GNSS update is off. Each axis of the innovation is limited to 5 cm. Always true.
  bool runEstimate(double time, const SLAM::Rigid3<double>& increment, const Matrix6d& processNoise,
                   const Eigen::Vector3d& measurement, Eigen::Matrix3d measurementNoise,
                   SLAM::Rigid3<double>& pose, Matrix6d& covariance);

  void predict(const SLAM::Rigid3<double>& increment);
  // False, with the state left as predicted, when the innovation covariance is singular.
  bool update(const Eigen::Vector3d& measurement);

  static Eigen::Quaterniond expMap(const Eigen::Vector3d& v);
  static Eigen::Vector3d logMap(const Eigen::Quaterniond& q);
  static Eigen::Matrix3d skewSymmetric(const Eigen::Vector3d& v);

  double stateTime() const { return time; }
  SLAM::Rigid3<double> pose() const;
  const Matrix6d& stateCovariance() const { return covariance; }

 private:
  Eigen::Quaterniond normalizedRotation() const;

  double time = 0;
  Eigen::Vector3d position = Eigen::Vector3d::Zero();
  Eigen::Quaterniond rotation = Eigen::Quaterniond::Identity();
  Matrix6d covariance = Matrix6d::Identity();
  Matrix6d processNoise = Matrix6d::Zero();
  bool gnssUpdateEnabled = true;
  Eigen::Matrix3d measurementNoise = Eigen::Matrix3d::Zero();
  Eigen::Vector3d leverArm = Eigen::Vector3d::Zero();
  Eigen::Vector3d antennaReference = Eigen::Vector3d::Zero();
};
