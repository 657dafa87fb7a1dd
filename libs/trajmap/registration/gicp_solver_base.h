#pragma once

#include <pcl/point_types.h>
#include <pcl/registration/registration.h>

#include <Eigen/Geometry>
#include <optional>

namespace registration {

using Matrix6d = Eigen::Matrix<double, 6, 6>;
using Vector6d = Eigen::Matrix<double, 6, 1>;

// A cost and its normal equations for a step (rotation, then translation) applied on the left.
struct Linearisation {
  Matrix6d hessian = Matrix6d::Zero();
  Vector6d gradient = Vector6d::Zero();
  double error = 0.0;
};

enum class Optimiser { GaussNewton = 0, LevenbergMarquardt = 1 };

// The least-squares driver of a registration; the subclass supplies the cost. Used through PCL's
// align(), hasConverged(), getFinalTransformation() and getFitnessScore(). Of PCL's settings it
// reads the iteration limit (64) and the transformation epsilon (5e-4 m).
//
// Instantiated for pcl::PointXYZ and pcl::PointXYZI.
template <typename PointSource, typename PointTarget>
class GicpSolverBase : public pcl::Registration<PointSource, PointTarget, float> {
 public:
  using Base = pcl::Registration<PointSource, PointTarget, float>;

  GicpSolverBase();

  // A step has converged when no entry of its rotation matrix is this far from the identity's.
  void setRotationEpsilon(double epsilon) { rotation_epsilon_ = epsilon; }
  void setOptimiser(Optimiser optimiser) { optimiser_ = optimiser; }
  // Prints every damping trial on standard output.
  void setDebugPrint(bool enabled) { lm_debug_print_ = enabled; }

  // The Hessian of the last accepted step.
  const Matrix6d& getFinalHessian() const { return final_hessian_; }

  virtual void swapSourceAndTarget() {}
  virtual void clearSource() {}
  virtual void clearTarget() {}

 protected:
  void computeTransformation(typename Base::PointCloudSource& output,
                             const Eigen::Matrix4f& guess) override;

  // Finds the correspondences at `transform` and linearises the cost there.
  virtual Linearisation linearize(const Eigen::Isometry3d& transform) = 0;
  // The cost at `transform` with the correspondences of the last linearisation.
  virtual double compute_error(const Eigen::Isometry3d& transform) = 0;

 private:
  // Both move `x` and return the step; nothing if no damping lowered the cost.
  std::optional<Eigen::Isometry3d> step_gn(Eigen::Isometry3d& x);
  std::optional<Eigen::Isometry3d> step_lm(Eigen::Isometry3d& x);
  bool is_converged(const Eigen::Isometry3d& delta) const;

  double rotation_epsilon_ = 2e-3;
  Optimiser optimiser_ = Optimiser::LevenbergMarquardt;
  std::optional<double> lm_lambda_;
  bool lm_debug_print_ = false;
  Matrix6d final_hessian_ = Matrix6d::Identity();
};

extern template class GicpSolverBase<pcl::PointXYZ, pcl::PointXYZ>;
extern template class GicpSolverBase<pcl::PointXYZI, pcl::PointXYZI>;

}  // namespace registration
