/*
 * Builds the linear system of point-to-plane distances for the filter. beginFrame() has to come
 * first, since it stores bare pointers to the cloud and the map. Each evaluation then places the
 * points with the current state, finds or reuses a plane for each, collects the indices of the
 * matches that pass, and fills one row per match. Matching runs in parallel and stores its results
 * by point index, while collecting and filling run in order, so the order of the rows does not
 * depend on the workers.
 */
#include "libs/trajmap/odometry/plane_model.h"

#include <Eigen/Eigenvalues>
#include <cmath>

#include "libs/trajmap/odometry/filter/stopwatch.h"
#include "libs/trajmap/odometry/frame/point_position.h"

namespace {

using Eigen::Matrix3d;
using Eigen::Vector3d;

constexpr float kMaxNeighbourSquaredDistance = 2.0F;
constexpr float kPlanarityRatio = 3.0F;
constexpr float kPlaneThicknessM = 0.1F;
constexpr double kBadScanResidualM = 0.06;
constexpr double kBadScanSquaredDistance = 0.1;
constexpr Eigen::Index kZeroRows = 9;

// The distance allowed from a plane grows with the root of the range. A point at the origin fails
// by dividing by zero.
bool isNearPlane(float distance, const PointXYZIRT& body_point) {
  // With both constants at 0.9 the test comes to distance < sqrt(range) / 9, which allows about
  // 0.11 m at a range of 1 m and 0.33 m at 9 m.
  constexpr float kSlope = 0.9F;
  constexpr float kMinScore = 0.9F;
  const float range = body_point.getVector3fMap().norm();
  return 1.0F - kSlope * std::abs(distance) / std::sqrt(range) > kMinScore;
}

}  // namespace

// In double precision, where the closed-form eigenvalues are exact enough and take a fraction of
// the time of an iteration.
std::optional<Eigen::Vector4f> caulatePlaneParam(std::span<const NearPoint> points, float ratio,
                                                 float threshold) {
  constexpr double kFlatBelow = 1e-6;
  Vector3d centroid = Vector3d::Zero();
  for (const NearPoint& point : points) centroid += point.position.cast<double>();
  centroid /= static_cast<double>(points.size());
  Matrix3d scatter = Matrix3d::Zero();
  for (const NearPoint& point : points) {
    const Vector3d offset = point.position.cast<double>() - centroid;
    scatter.noalias() += offset * offset.transpose();
  }

  Eigen::SelfAdjointEigenSolver<Matrix3d> solver;
  solver.computeDirect(scatter);
  const Vector3d& values = solver.eigenvalues();
  // The negated form also refuses NaN eigenvalues. With a ratio of 3, values of 0.01 and 0.02 fail
  // and 0.01 and 0.04 pass. Points along a line fail too when their two smaller eigenvalues are
  // alike, as they do not fix a plane. The scatter is a sum, not a mean, so its values grow with
  // the number of points.
  if (!(values[0] > kFlatBelow && values[1] > values[0] * ratio)) return std::nullopt;

  // Eigenvalues come in increasing order, so column 0 is the direction of least spread. Its sign
  // is arbitrary, but flipping it negates both the Jacobian row and the residual, which leaves the
  // least-squares solution unchanged.
  const Vector3d normal = solver.eigenvectors().col(0);
  for (const NearPoint& point : points) {
    if (std::abs(normal.dot(point.position.cast<double>() - centroid)) > threshold) {
      return std::nullopt;
    }
  }
  return Eigen::Vector4d(normal.x(), normal.y(), normal.z(), -normal.dot(centroid)).cast<float>();
}

PlaneModel::PlaneModel(int knn_points, bool estimate_extrinsic)
    : knn_points_(knn_points),
      estimate_extrinsic_(estimate_extrinsic),
      scan_detector_(kBadScanResidualM, kBadScanSquaredDistance) {}

void PlaneModel::beginFrame(const SLAM::LidarCloud& body, const LocalMap& map) {
  body_ = &body;
  map_ = &map;
  nearest_.reset(body.size(), knn_points_);
  // Nothing is selected yet, so evaluations before the first search yield no matches.
  matches_.assign(body.size(), {.plane = Eigen::Vector4f::Zero()});
  statistics_ = {};
}

void PlaneModel::evaluatePlaneModel(const OdomState& state,
                                    odom_filter::MeasurementExchange& data) {
  scan_detector_.scanReset(matches_.size());
  odom_filter::Stopwatch watch;
  match_Point2Plane(state, data.converged);
  statistics_.match_time += watch.lap();

  selected_.clear();
  for (std::size_t i = 0; i < matches_.size(); ++i) {
    if (matches_[i].selected) selected_.push_back(i);
  }
  statistics_.collect_time += watch.lap();

  assemble(state, data);
  statistics_.assembly_time += watch.lap();
}

void PlaneModel::match_Point2Plane(const OdomState& state, bool search) {
  constexpr int kPointsPerTask = 128;
  const Matrix3d rotation = state.attitude.toRotationMatrix();
  // Without a search there is too little to do to be worth the workers.
#pragma omp parallel for schedule(dynamic, kPointsPerTask) if (search)
  for (std::size_t i = 0; i < matches_.size(); ++i) {
    const PointXYZIRT& point = (*body_)[i];
    const Eigen::Vector3f world =
        (rotation * common::positionOf(point) + state.position).cast<float>();
    Match& match = matches_[i];
    // Without a search the flag from the last evaluation counts. A point that failed isNearPlane()
    // therefore stays out until the next search, even if the state has since brought it closer.
    if (search) match.selected = searchPlane(i, world, state.position);
    if (!match.selected) continue;

    match.distance = match.plane.head<3>().dot(world) + match.plane.w();
    match.selected = isNearPlane(match.distance, point);
    if (!match.selected) continue;
    // Without a search the gap counts as zero, so after such an evaluation the scan detector
    // judges by the residuals alone.
    const float gap = search ? nearest_[i].front().squared_distance : 0.0F;
    scan_detector_.addAttributePoint(match.distance, gap, i);
  }
}

bool PlaneModel::searchPlane(std::size_t index, const Eigen::Vector3f& world,
                             const Vector3d& sensor) {
  // A position that is not finite gets a count of zero in place of a search, which also clears the
  // neighbours of an earlier evaluation.
  nearest_.setCount(
      index, world.allFinite() ? map_->searchNearest(world, sensor, nearest_.room(index)) : 0);
  const std::span<const NearPoint> points = nearest_[index];
  if (points.size() < knn_points_) return false;
  // The limit is on the square, so the last neighbour may lie up to about 1.41 m away.
  if (points.back().squared_distance > kMaxNeighbourSquaredDistance) return false;

  const auto plane = caulatePlaneParam(points, kPlanarityRatio, kPlaneThicknessM);
  if (plane) matches_[index].plane = *plane;
  return plane.has_value();
}

void PlaneModel::assemble(const OdomState& state, odom_filter::MeasurementExchange& data) {
  const Eigen::Index count = std::ssize(selected_);
  // The extra rows stay zero in both, so they add nothing to a least-squares sum, yet the system
  // is never empty. 500 matches give 509 rows.
  data.jacobian.setZero(count + kZeroRows, odom_filter::kObservedDof);
  data.residuals.setZero(count + kZeroRows);
  const Matrix3d world_to_body = state.attitude.toRotationMatrix().transpose();

  for (Eigen::Index row = 0; row < count; ++row) {
    const Match& match = matches_[selected_[row]];
    const Vector3d point = common::positionOf((*body_)[selected_[row]]);
    const Vector3d normal = match.plane.head<3>().cast<double>();
    const Vector3d body_normal = world_to_body * normal;
    data.jacobian.block<1, 3>(row, OdomState::kPosition) = normal;
    // A small body-side rotation d moves the point by R (d x p), and n . R (d x p) = d . (p x R^T
    // n).
    data.jacobian.block<1, 3>(row, OdomState::kAttitude) = point.cross(body_normal);
    if (estimate_extrinsic_) {
      data.jacobian.block<1, 3>(row, OdomState::kLidarToImuRot) =
          point.cross(state.lidar_to_imu_rot.conjugate() * body_normal);
      data.jacobian.block<1, 3>(row, OdomState::kLidarToImuTrans) = body_normal;
    }
    data.residuals[row] = -match.distance;
  }
  statistics_.effective_points = static_cast<int>(count);
  statistics_.rows = static_cast<int>(count + kZeroRows);
  // The zero rows do not change the sum, so dividing by the matches alone gives their mean.
  statistics_.mean_abs_residual =
      count > 0 ? data.residuals.cwiseAbs().sum() / static_cast<double>(count) : 0.0;
}
