/*
 * Moves point moments by a pose and turns coordinates into integer grid keys.
 */
#include "libs/trajmap/mapping/ba_types.h"

#include <cmath>

namespace lidar_ba {

void PointMoments::transform(const PointMoments& source, const FramePoseState& pose) {
  const Eigen::Matrix3d& r = pose.rotation;
  const Eigen::Vector3d& t = pose.position;
  const Eigen::Vector3d turned_sum = r * source.point_sum;
  const double n = source.count;
  count = source.count;
  point_sum = turned_sum + n * t;
  // Expands Σ (Rp + t)(Rp + t)ᵀ, whose cross terms need only the turned sum. For one point at x =
  // 1 moved by 1 without rotation, the xx entry is 1 + 1 + 1 + 1 = 4, the square of 2.
  outer_sum = r * source.outer_sum * r.transpose() + turned_sum * t.transpose() +
              t * turned_sum.transpose() + n * t * t.transpose();
}

std::optional<std::int64_t> cellIndex(double coordinate, double cell) {
  // Keys stay well inside the 64-bit range, so that neighbours never wrap.
  constexpr float kLargestQuotient = 0x1p62F;
  auto quotient = static_cast<float>(coordinate / cell);
  // Must come before the integer cast, which is undefined for values out of range.
  if (!std::isfinite(quotient) || std::abs(quotient) > kLargestQuotient) return std::nullopt;
  // Thus -0.5 becomes -1.5 and truncates to -1, while 0.5 gives 0.
  if (quotient < 0) quotient -= 1.0F;
  return static_cast<std::int64_t>(quotient);
}

std::optional<GridCellKey> cellKey(const Eigen::Vector3d& point, double cell) {
  const std::optional<std::int64_t> x = cellIndex(point.x(), cell);
  const std::optional<std::int64_t> y = cellIndex(point.y(), cell);
  const std::optional<std::int64_t> z = cellIndex(point.z(), cell);
  if (!x || !y || !z) return std::nullopt;
  return GridCellKey{*x, *y, *z};
}

}  // namespace lidar_ba
