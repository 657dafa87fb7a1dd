/*
 * Brings the size of a cloud near a target and estimates voxel sizes for doing so. The downsampler
 * filters with the size kept from earlier frames and, if the count misses, tries one corrected
 * size and keeps the better result. A second way, without voxels, drops points at an even stride
 * in place. The estimates take the side of a square whose area is the covered area divided by the
 * target count.
 */
#include "libs/trajmap/odometry/point_budget.h"

#include <Eigen/Eigenvalues>
#include <algorithm>
#include <cmath>
#include <numbers>

#include "libs/trajmap/odometry/frame/point_position.h"

namespace {

constexpr float kMinLeafSizeM = 0.1F;
constexpr float kMaxLeafSizeM = 1.5F;
constexpr float kMinLeafChangeM = 0.01F;

float limitedLeafSize(double size) {
  return std::clamp(static_cast<float>(size), kMinLeafSizeM, kMaxLeafSizeM);
}

Eigen::Matrix3Xd finitePositions(const SLAM::LidarCloud& cloud) {
  Eigen::Matrix3Xd positions(3, cloud.size());
  Eigen::Index count = 0;
  for (const PointXYZIRT& point : cloud) {
    if (point.getVector3fMap().allFinite()) positions.col(count++) = common::positionOf(point);
  }
  return positions.leftCols(count);
}

}  // namespace

float AdaptiveDownsampler::adaptiveVoxelDownsampleByTarget(const SLAM::LidarCloud& in,
                                                           SLAM::LidarCloud& out, int target,
                                                           double tolerance, int max_passes) {
  // A share of the target: 12,000 points for a target of 10,000 miss by 0.2. It divides by the
  // target, so the check for a target below 1 has to come before the first use.
  const auto miss = [target](const SLAM::LidarCloud& cloud) {
    return std::abs(static_cast<double>(cloud.size()) - target) / target;
  };
  // leaf_size_ stays as it is here, so one sparse frame does not disturb the start for the next
  // dense one.
  if (target < 1 || std::ssize(in) <= target) {
    out = in;
    return kMinLeafSizeM;
  }
  if (miss(in) <= tolerance) {
    out = in;
    return leaf_size_;
  }

  thin(in, leaf_size_, out);
  if (miss(out) <= tolerance || max_passes < 2) return leaf_size_;
  // Takes the count to fall in inverse proportion to the voxel size: 15,000 points at 0.2 m with a
  // target of 10,000 give 0.3 m.
  const float candidate = limitedLeafSize(static_cast<double>(out.size()) * leaf_size_ / target);
  if (std::abs(candidate - leaf_size_) < kMinLeafChangeM) return leaf_size_;

  thin(in, candidate, second_pass_);
  // The correction can overshoot, so the second result has to be strictly closer. The cloud and
  // the remembered size change together, which keeps the returned size true to `out`.
  if (miss(second_pass_) < miss(out)) {
    out.swap(second_pass_);
    leaf_size_ = candidate;
  }
  return leaf_size_;
}

void AdaptiveDownsampler::thin(const SLAM::LidarCloud& in, float leaf_size, SLAM::LidarCloud& out) {
  out.clear();
  filter_.setLeafSize(leaf_size);
  filter_.Filter(in, out);
}

void filterByLimitMaxMinSize(SLAM::LidarCloud& cloud, std::size_t max_points) {
  if (cloud.size() <= std::max<std::size_t>(max_points, 2)) return;
  // Ten points with a maximum of 4 give a stride of 2.5 and keep the indices 0, 4, 6 and 9. With a
  // maximum of 0 the stride is infinite and just the two ends remain. `kept` never passes `i`, so
  // no point is overwritten before it is read.
  const double stride = static_cast<double>(cloud.size()) / static_cast<double>(max_points);
  std::size_t kept = 1;
  double passed = 0.0;
  for (std::size_t i = 1; i + 1 < cloud.size(); ++i) {
    if (passed >= stride) {
      cloud[kept++] = cloud[i];
      passed -= stride;
    }
    passed += 1.0;
  }
  cloud[kept++] = cloud.back();
  cloud.resize(kept);
}

float estimateInitialVoxelSizeByBBox(const SLAM::LidarCloud& cloud, int target) {
  constexpr double kMinExtentM = 0.001;
  const Eigen::Matrix3Xd positions = finitePositions(cloud);
  if (positions.cols() == 0 || target <= 0) return kMinLeafSizeM;
  const Eigen::Vector3d extent =
      (positions.rowwise().maxCoeff() - positions.rowwise().minCoeff()).cwiseMax(kMinExtentM);
  return limitedLeafSize(std::sqrt(extent.x() * extent.y() / target));
}

float estimateInitialVoxelSizeByPCA(const SLAM::LidarCloud& cloud, int target) {
  constexpr std::size_t kMinPoints = 10;
  constexpr double kMinVariance = 1e-6;
  if (cloud.size() < kMinPoints || target <= 0) return kMinLeafSizeM;
  const Eigen::Matrix3Xd positions = finitePositions(cloud);
  if (positions.cols() == 0) return kMinLeafSizeM;

  const Eigen::Matrix3Xd centred = positions.colwise() - positions.rowwise().mean();
  Eigen::SelfAdjointEigenSolver<Eigen::Matrix3d> solver;
  solver.computeDirect(centred.lazyProduct(centred.transpose()) / positions.cols(),
                       Eigen::EigenvaluesOnly);
  const Eigen::Vector3d variances = solver.eigenvalues().cwiseMax(kMinVariance);
  // A uniformly filled ellipse has a variance of a quarter of the squared semi-axis along each
  // axis, so pi * a * b becomes this. The eigenvalues increase, so 1 and 2 are the largest two.
  const double area = 4.0 * std::numbers::pi * std::sqrt(variances[1] * variances[2]);
  return std::isfinite(area) ? limitedLeafSize(std::sqrt(area / target))
                             : estimateInitialVoxelSizeByBBox(cloud, target);
}

float estimateInitialVoxelSizeByAreaMethod(const SLAM::LidarCloud& cloud, int target,
                                           AreaMethod method) {
  return method == AreaMethod::PrincipalComponents ? estimateInitialVoxelSizeByPCA(cloud, target)
                                                   : estimateInitialVoxelSizeByBBox(cloud, target);
}
