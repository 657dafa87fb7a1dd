#pragma once

#include <Eigen/Core>
#include <cstddef>
#include <vector>

// A cubic Hermite spline through positions at ascending times, with central-difference tangents
// (one-sided at the ends). It does not extrapolate. Evaluation keeps a cursor, so a walk through
// ascending times costs one step per knot in all.
class CubicHermiteSpline {
 public:
  CubicHermiteSpline(std::vector<double> knots, std::vector<Eigen::Vector3d> values);

  Eigen::Vector3d evaluate(double time);

 private:
  std::vector<double> knots_;
  std::vector<Eigen::Vector3d> values_;
  std::vector<Eigen::Vector3d> tangents_;
  std::size_t cursor_ = 0;  // the segment of the last evaluation
};
