#pragma once

#include <Eigen/Core>

// The mean and the covariance of points that are added one by one.
class PointSpread {
 public:
  struct PrincipalAxes {
    Eigen::Vector3d variances;   // ascending
    Eigen::Matrix3d directions;  // one column each
  };

  void add(const Eigen::Vector3d& point) {
    sum_ += point;
    squares_ += point * point.transpose();
    ++count_;
  }

  // Both need at least one point.
  Eigen::Vector3d mean() const { return sum_ / count_; }
  PrincipalAxes principalAxes() const;

 private:
  Eigen::Vector3d sum_ = Eigen::Vector3d::Zero();
  Eigen::Matrix3d squares_ = Eigen::Matrix3d::Zero();
  double count_ = 0;
};
