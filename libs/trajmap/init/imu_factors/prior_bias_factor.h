#pragma once

#include <Eigen/Core>

// Holds the biases of a speed-bias block near a prior; the velocity is free. For
// ceres::AutoDiffCostFunction<PriorBiasFactor, 6, 9>.
struct PriorBiasFactor {
  template <typename T>
  bool operator()(const T* speed_bias, T* residuals) const {
    for (int i = 0; i < 3; ++i) {
      residuals[i] = weights[i] * (speed_bias[3 + i] - prior_ba[i]);
      residuals[3 + i] = weights[3 + i] * (speed_bias[6 + i] - prior_bg[i]);
    }
    return true;
  }

  Eigen::Vector3d prior_ba;
  Eigen::Vector3d prior_bg;
  Eigen::Matrix<double, 6, 1> weights;
};
