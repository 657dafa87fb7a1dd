#pragma once

#include <ceres/sized_cost_function.h>

#include "libs/trajmap/init/imu_factors/imu_preintegrator.h"

// The IMU's constraint between two states, weighted by the pre-integration's covariance. Blocks:
// pose i, speed-bias i, pose j, speed-bias j. The poses need a PoseParameterization.
class PreintegratedImuCost final : public ceres::SizedCostFunction<15, 7, 9, 7, 9> {
 public:
  // The pre-integration is read at every evaluation and must outlive the cost.
  explicit PreintegratedImuCost(const ImuPreintegrator* preintegration)
      : preintegration_(preintegration) {}

  bool Evaluate(double const* const* parameters, double* residuals,
                double** jacobians) const override;

 private:
  const ImuPreintegrator* preintegration_;
};
