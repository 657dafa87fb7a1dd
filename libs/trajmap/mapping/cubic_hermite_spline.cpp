/*
 * Computes all tangents once on construction, then blends the two ends of the segment that holds
 * the requested time. Evaluation moves the cursor, so threads must not share one spline. Knots
 * must ascend strictly, since their differences are divisors.
 */
#include "libs/trajmap/mapping/cubic_hermite_spline.h"

#include <utility>

CubicHermiteSpline::CubicHermiteSpline(std::vector<double> knots,
                                       std::vector<Eigen::Vector3d> values)
    : knots_(std::move(knots)), values_(std::move(values)) {
  const std::size_t n = knots_.size();
  // A single knot needs no tangents, as evaluate returns its value for times on either side.
  if (n < 2) return;
  tangents_.resize(n);
  tangents_[0] = (values_[1] - values_[0]) / (knots_[1] - knots_[0]);
  for (std::size_t i = 1; i + 1 < n; ++i) {
    tangents_[i] = (values_[i + 1] - values_[i - 1]) / (knots_[i + 1] - knots_[i - 1]);
  }
  tangents_[n - 1] = (values_[n - 1] - values_[n - 2]) / (knots_[n - 1] - knots_[n - 2]);
}

Eigen::Vector3d CubicHermiteSpline::evaluate(double time) {
  if (knots_.empty()) return Eigen::Vector3d::Zero();
  if (time <= knots_.front()) return values_.front();
  // Past this check the time lies before the last knot, which is what stops the search below.
  if (time >= knots_.back()) return values_.back();
  // The segment l with t_l < time <= t_l+1, searched from the last one found.
  if (cursor_ + 1 >= knots_.size() || time <= knots_[cursor_]) cursor_ = 0;
  while (time > knots_[cursor_ + 1]) ++cursor_;
  const std::size_t l = cursor_;
  const double span = knots_[l + 1] - knots_[l];
  // In (0, 1] within the segment. The tangents are per unit of time, hence their factor `span`
  // below.
  const double s = (time - knots_[l]) / span;
  const double s2 = s * s;
  const double s3 = s2 * s;
  return (2 * s3 - 3 * s2 + 1) * values_[l] + (s3 - 2 * s2 + s) * span * tangents_[l] +
         (-2 * s3 + 3 * s2) * values_[l + 1] + (s3 - s2) * span * tangents_[l + 1];
}
