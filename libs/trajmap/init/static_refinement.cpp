/*
 * Refines the rotations of several scans against planes found in their own merged cloud, and
 * separately fits a pitch and a roll to gravity readings. Both forms of
 * staticMapQualityOptimization merge the scans at their current poses and pass the result to
 * refineRotations; they differ in whether the voxel size follows from the scene's extent or is
 * given. refineRotations builds the map, matches each point once, solves for all rotations
 * together and writes the poses back relative to the last. Planes, matches and translations stay
 * fixed during the solve.
 */
#include "libs/trajmap/init/static_refinement.h"

#include <ceres/autodiff_cost_function.h>
#include <ceres/loss_function.h>
#include <ceres/manifold.h>
#include <ceres/problem.h>
#include <ceres/solver.h>

#include <algorithm>
#include <cmath>

#include "libs/trajmap/core/log.h"
#include "libs/trajmap/odometry/frame/point_position.h"
#include "libs/trajmap/odometry/manifold/manifold.h"

namespace odom_init {
namespace {

constexpr double kHuberScaleM = 0.1;
constexpr int kMapIterations = 5;
constexpr int kPitchRollIterations = 400;

// The distance from a plane of a scan's point, by the scan's rotation.
struct PointPlaneTerm {
  template <typename T>
  bool operator()(const T* rotation, T* residual) const {
    // This constructor reads x, y, z, w, the order of coeffs() and of the manifold used for the
    // block.
    const Eigen::Matrix<T, 3, 1> turned = Eigen::Quaternion<T>(rotation) * point.cast<T>();
    residual[0] = turned.dot(normal) + offset;
    return true;
  }

  Eigen::Vector3d point;
  Eigen::Vector3d normal;
  double offset;  // the distance of the scan's origin
};

template <typename T>
Eigen::Quaternion<T> pitchThenRoll(const T* angles) {
  using Vector = Eigen::Matrix<T, 3, 1>;
  // The roll acts first. Yaw is left out because a turn about the vertical does not change
  // gravity, so the readings could not determine it.
  return Eigen::AngleAxis<T>(angles[0], Vector::UnitY()) *
         Eigen::AngleAxis<T>(angles[1], Vector::UnitX());
}

// How far a measured gravity vector is from pointing up, by a pitch and a roll.
struct GravityErrorTermOdom {
  template <typename T>
  bool operator()(const T* angles, T* residuals) const {
    Eigen::Map<Eigen::Matrix<T, 3, 1>> error(residuals);
    // Both vectors have length kGravity, so the three residuals vanish only if the sample points
    // straight up. A remaining tilt of 0.01 rad leaves about 0.01 * kGravity.
    error = pitchThenRoll(angles) * levelled_sample.cast<T>();
    error.z() -= manifold::kGravity;
    return true;
  }

  Eigen::Vector3d levelled_sample;
};

// On one thread, because the solver's threads add up in an order that differs from run to run.
void solve(ceres::Problem& problem, int max_iterations) {
  ceres::Solver::Options options;
  options.linear_solver_type = ceres::SPARSE_NORMAL_CHOLESKY;
  // The thread count stays at Ceres's default of one. The result is written into the caller's
  // parameter blocks.
  options.max_num_iterations = max_iterations;
  options.logging_type = ceres::SILENT;
  ceres::Solver::Summary summary;
  ceres::Solve(options, &problem, &summary);
}

std::vector<PlanePoint> finitePoints(const SLAM::LidarCloud& cloud) {
  std::vector<PlanePoint> points;
  points.reserve(cloud.size());
  for (const PointXYZIRT& point : cloud) {
    // A coordinate that is not finite would spoil the bounding box from which the voxel size is
    // derived. The scans themselves keep such points, but the map refuses to match them.
    if (point.getVector3fMap().allFinite()) points.push_back(common::positionOf(point));
  }
  return points;
}

void addScanResiduals(const SLAM::LidarCloud& scan, const Eigen::Isometry3d& pose,
                      PlaneGridMap& map, ceres::LossFunction& loss, Eigen::Quaterniond& rotation,
                      ceres::Problem& problem) {
  for (const PointXYZIRT& scan_point : scan) {
    const Eigen::Vector3d point = common::positionOf(scan_point);
    // The point is matched at its starting pose, while the cost gets it in scan coordinates, since
    // the solver applies the rotation itself.
    const std::optional<ResidualData> match = map.buildResidual(pose * point);
    if (!match) continue;
    const Plane& plane = match->plane;
    // The distance n.(R p + t - c) splits into n.(R p) and the constant n.(t - c), because only R
    // is optimised. With n = +z, t at 0.1 m and c at -1 m, the offset is 1.1, and a turned point
    // at -1.08 m has the residual 0.02. The problem owns the cost function, which owns the term.
    problem.AddResidualBlock(
        new ceres::AutoDiffCostFunction<PointPlaneTerm, 1, 4>(new PointPlaneTerm{
            point, plane.normal, plane.normal.dot(pose.translation() - plane.center)}),
        &loss, rotation.coeffs().data());
  }
  // Gives each scan its own quota in every voxel. Otherwise the first scans could use it up and
  // leave the later ones without constraints.
  map.resetFeatureAssociationCount();
}

void refineRotations(std::span<const SLAM::LidarCloud> scans, std::span<Eigen::Isometry3d> poses,
                     std::span<const PlanePoint> merged, const PlaneGridMap::Settings& settings) {
  PlaneGridMap map(settings);
  map.buildWithMerge(merged);

  // Sized in advance, because the problem keeps pointers to the elements and growth would move
  // them.
  std::vector<Eigen::Quaterniond> rotations(scans.size());
  ceres::HuberLoss loss(kHuberScaleM);
  ceres::Problem::Options options;
  // One loss on the stack serves all residual blocks, so the problem must not delete it.
  options.loss_function_ownership = ceres::DO_NOT_TAKE_OWNERSHIP;
  ceres::Problem problem(options);
  for (std::size_t i = 0; i < scans.size(); ++i) {
    rotations[i] = poses[i].linear();
    // Lets the solver step in the three directions of rotation and keeps the four numbers a unit
    // quaternion.
    problem.AddParameterBlock(rotations[i].coeffs().data(), 4, new ceres::EigenQuaternionManifold);
    addScanResiduals(scans[i], poses[i], map, loss, rotations[i], problem);
  }
  solve(problem, kMapIterations);

  for (std::size_t i = 0; i < scans.size(); ++i) poses[i].linear() = rotations[i].matrix();
  // Taken before the loop, which also changes the last pose. It makes the last scan the reference:
  // turns of 1, 2 and 3 degrees about one axis become -2, -1 and 0. There must be at least one
  // pose.
  const Eigen::Isometry3d to_last = poses.back().inverse();
  for (Eigen::Isometry3d& pose : poses) pose = to_last * pose;
}

}  // namespace

SLAM::LidarCloud mergeDistortLiDARScan(std::span<const SLAM::LidarCloud> scans,
                                       std::span<const Eigen::Isometry3d> poses) {
  SLAM::LidarCloud merged;
  for (std::size_t i = 0; i < scans.size(); ++i) {
    // Copies the point, so that its other fields are kept and the scan stays as it was.
    for (PointXYZIRT point : scans[i]) {
      common::setPosition(point, poses[i] * common::positionOf(point));
      merged.push_back(point);
    }
  }
  return merged;
}

double planeVoxelSize(double extent) {
  constexpr double kSmallSceneM = 16.0;
  constexpr double kLargeSceneM = 160.0;
  constexpr double kSmallVoxelM = 0.5;
  constexpr double kLargeVoxelM = 2.0;
  // An extent of 88 m is halfway, (88 - 16) / 144 = 0.5, and gives voxels of 1.25 m. The clamp
  // below holds the size at 0.5 m under 16 m and at 2 m beyond 160 m.
  const double share = (extent - kSmallSceneM) / (kLargeSceneM - kSmallSceneM);
  return std::lerp(kSmallVoxelM, kLargeVoxelM, std::clamp(share, 0.0, 1.0));
}

void staticMapQualityOptimization(std::span<const SLAM::LidarCloud> scans,
                                  std::span<Eigen::Isometry3d> poses) {
  const std::vector<PlanePoint> merged = finitePoints(mergeDistortLiDARScan(scans, poses));
  Eigen::AlignedBox3d bounds;
  for (const PlanePoint& point : merged) bounds.extend(point);
  // The longest side of the box. An empty box has no meaningful size, so it counts as 0, which
  // leads to the smallest voxels.
  const double extent = bounds.isEmpty() ? 0.0 : bounds.sizes().maxCoeff();
  refineRotations(scans, poses, merged, {.voxel_size = planeVoxelSize(extent)});
}

void staticMapQualityOptimization(std::span<const SLAM::LidarCloud> scans,
                                  std::span<Eigen::Isometry3d> poses,
                                  const PlaneGridMap::Settings& settings) {
  refineRotations(scans, poses, finitePoints(mergeDistortLiDARScan(scans, poses)), settings);
}

Eigen::Matrix3d updatePitchRoll(std::span<const GravitySample> samples) {
  double angles[2] = {0.0, 0.0};
  ceres::Problem problem;
  for (const GravitySample& sample : samples) {
    // Only the direction of the reading is used. Scaled to kGravity, it leaves no error of length
    // that a rotation could not remove.
    const Eigen::Vector3d gravity = manifold::kGravity * sample.acc.normalized();
    problem.AddResidualBlock(new ceres::AutoDiffCostFunction<GravityErrorTermOdom, 3, 2>(
                                 new GravityErrorTermOdom{sample.attitude * gravity}),
                             nullptr, angles);
  }
  solve(problem, kPitchRollIterations);
  SLAM_LOG_DEBUG << "pitch_roll_adjustment = " << angles[0] << ", " << angles[1];
  // The same order of turns as in the error term, so the matrix is the rotation that was fitted.
  // Without samples both angles stay zero and it is the identity.
  return pitchThenRoll(angles).toRotationMatrix();
}

}  // namespace odom_init
