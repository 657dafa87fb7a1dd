/*
 * Averages the residuals and distances of single points to judge a scan, and counts the bad
 * verdicts among the last frames to judge the local map.
 */
#include "libs/trajmap/odometry/precision_detect.h"

#include <algorithm>
#include <cmath>
#include <iterator>

void ScanPrecisionDetect::addAttributePoint(double residual, double distance_value,
                                            std::size_t index) {
  attributes_[index] = {std::abs(residual), std::abs(distance_value)};
}

bool ScanPrecisionDetect::isBadScan() {
  constexpr double kMinResidualM = 1e-4;
  Attribute sum;
  int used_points = 0;
  for (const Attribute& attribute : attributes_) {
    // A slot that no match filled holds zero and is left out, as is a match within 0.1 mm of its
    // plane.
    if (attribute.residual <= kMinResidualM) continue;
    sum.residual += attribute.residual;
    sum.distance += attribute.distance;
    ++used_points;
  }
  const double divisor = std::max(used_points, 1);
  mean_residual_ = sum.residual / divisor;
  return mean_residual_ >= residual_threshold_ || sum.distance / divisor >= distance_threshold_;
}

bool PrecisionDetect::isBadLocalMap(int window, double threshold) const {
  if (std::ssize(history_) < window) return false;
  const auto bad = std::count(history_.end() - window, history_.end(), true);
  // The share has to exceed the threshold: with a window of 10 and 0.5, five bad frames pass and
  // six do not.
  return static_cast<double>(bad) / window > threshold;
}
