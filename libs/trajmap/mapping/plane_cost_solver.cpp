/*
 * Adjusts frame poses so that the points seen on shared planes become as flat as possible. A
 * plane's cost is the smallest eigenvalue of the covariance of its points, which planeShape
 * computes from per-frame moments, without going back to the points. refinePoses runs a
 * Levenberg-Marquardt loop: evaluateOnWorkers shares the planes among threads that call
 * evaluatePlaneRange for cost, gradient and Hessian, a damped system gives a step, and
 * evaluatePlaneCost decides whether it is kept. A frame's six variables are its rotation, then its
 * position.
 */
#include "libs/trajmap/mapping/plane_cost_solver.h"

#include <Eigen/Eigenvalues>
#include <Eigen/Sparse>
#include <Eigen/SparseCholesky>
#include <algorithm>
#include <cmath>
#include <thread>

#include "libs/trajmap/odometry/manifold/rotation.h"

namespace lidar_ba {
namespace {

using Eigen::Matrix3d;
using Eigen::MatrixXd;
using Eigen::Vector3d;
using Eigen::VectorXd;
using manifold::hat;
using Matrix36d = Eigen::Matrix<double, 3, 6>;
using Matrix66d = Eigen::Matrix<double, 6, 6>;
using Vector6d = Eigen::Matrix<double, 6, 1>;

const Matrix3d kIdentity3 = Matrix3d::Identity();

constexpr int kVariablesPerFrame = 6;
constexpr int kMaxPasses = 10;
constexpr double kInitialDamping = 0.01;
constexpr double kDampingGrowth = 2;
constexpr double kMinRelativeDecrease = 1e-6;
constexpr double kMinAngle = 1e-11;

// The points of one plane from all the frames that see it, in world coordinates.
struct PlaneShape {
  double count = 0;
  Vector3d mean;
  Vector3d eigenvalues;   // ascending
  Matrix3d eigenvectors;  // in the same order, as columns
};

// Brings the moments of each frame with points into world coordinates and adds them up; `seeing`
// gets those frames in ascending order. With a count of 0 the other fields are not set, so callers
// must test it first. For points split evenly 0.01 m to either side of a plane, the smallest
// eigenvalue is 0.0001 m².
template <typename Visit>
PlaneShape planeShape(const std::vector<PointMoments>& clusters, const FramePoses& poses,
                      int frame_count, Visit&& seeing) {
  PointMoments all;
  const int frames =
      std::min({frame_count, static_cast<int>(clusters.size()), static_cast<int>(poses.size())});
  for (int frame = 0; frame < frames; ++frame) {
    if (clusters[frame].count <= 0) continue;
    PointMoments moved;
    moved.transform(clusters[frame], poses[frame]);
    all += moved;
    seeing(frame);
  }
  PlaneShape shape;
  shape.count = all.count;
  if (all.count <= 0) return shape;
  shape.mean = all.point_sum / shape.count;
  const Matrix3d covariance = all.outer_sum / shape.count - shape.mean * shape.mean.transpose();
  const Eigen::SelfAdjointEigenSolver<Matrix3d> solver(covariance);
  shape.eigenvalues = solver.eigenvalues();
  shape.eigenvectors = solver.eigenvectors();
  return shape;
}

// The share of one seeing frame in a plane's derivatives.
struct FrameTerm {
  int frame = 0;
  double count = 0;
  Matrix36d A;
  Vector3d b;
  Matrix3d B;
};

}  // namespace

// Rodrigues' formula for a rotation vector in radians; tiny angles give the identity, as the axis
// phi / angle is undefined at 0.
Matrix3d rotationExp(const Vector3d& phi) {
  const double angle = phi.norm();
  if (angle < kMinAngle) return kIdentity3;
  const Matrix3d k = hat(phi / angle);
  return kIdentity3 + std::sin(angle) * k + (1 - std::cos(angle)) * k * k;
}

// H and g must already have 6 · frame_count rows, as they are only zeroed here. The residual is a
// sum over the range, not a mean.
void PlaneCostTerms::evaluatePlaneRange(const FramePoses& poses, int head, int end, MatrixXd& H,
                                        VectorXd& g, double& residual) const {
  H.setZero();
  g.setZero();
  residual = 0;
  std::vector<int> seen;
  std::vector<FrameTerm> terms;
  for (int plane = std::max(head, 0); plane < end && plane < static_cast<int>(planes.size());
       ++plane) {
    const std::vector<PointMoments>& clusters = *planes[plane];
    seen.clear();
    const PlaneShape shape =
        planeShape(clusters, poses, frame_count, [&](int frame) { seen.push_back(frame); });
    if (shape.count <= 0) continue;
    const double n_all = shape.count;
    const Vector3d& lambda = shape.eigenvalues;
    const Vector3d u = shape.eigenvectors.col(0);
    const Vector3d u1 = shape.eigenvectors.col(1);
    const Vector3d u2 = shape.eigenvectors.col(2);
    residual += lambda(0);
    const Matrix3d U = u * u.transpose();
    // Weighs how the normal u tilts towards the two other axes. The weights are negative, as
    // lambda(0) is the smallest: 0.0001 against 0.5 gives about -4.
    const Matrix3d W = 2 / (lambda(0) - lambda(1)) * u1 * u1.transpose() +
                       2 / (lambda(0) - lambda(2)) * u2 * u2.transpose();
    // A repeated smallest eigenvalue leaves the plane's normal undefined: it adds its cost, but
    // pulls no pose.
    if (!W.allFinite()) continue;

    terms.clear();
    for (const int frame : seen) {
      const PointMoments& cluster = clusters[frame];
      const Matrix3d& R = poses[frame].rotation;
      const Vector3d& t = poses[frame].position;
      const Matrix3d& P = cluster.outer_sum;
      const Vector3d& v = cluster.point_sum;
      const double n = cluster.count;

      const Vector3d a = R.transpose() * u;
      const Vector3d b = v.cross(a);
      const Matrix3d B = b * u.transpose();
      const Vector3d d = t - shape.mean;
      const double e = u.dot(d);
      const Matrix3d K = hat(P * a) + e * hat(v);
      const Vector3d c = R * v + n * d;

      // A is the change of covariance · u per unit of the frame's variables, with u held fixed;
      // its product with u is therefore the gradient of the eigenvalue.
      Matrix36d A;
      A.leftCols<3>() = ((R * P + d * v.transpose()) * hat(a) - R * K) / n_all;
      A.rightCols<3>() = (c * u.transpose() + c.dot(u) * kIdentity3) / n_all;
      const Vector6d j = A.transpose() * u;
      g.segment<6>(kVariablesPerFrame * frame) += j;

      Matrix66d D = A.transpose() * W * A;
      const Vector3d r = j.head<3>();
      // Subtracting half of hat(r) cancels the antisymmetric part of the product before it. The
      // block must be symmetric, since the factorisation reads one triangle.
      D.topLeftCorner<3, 3>() += 2 / n_all * (K - hat(a) * P) * hat(a) -
                                 2 / (n_all * n_all) * b * b.transpose() - 0.5 * hat(r);
      const Matrix3d E = 2 / n_all * (1 - n / n_all) * B;
      D.topRightCorner<3, 3>() += E;
      D.bottomLeftCorner<3, 3>() += E.transpose();
      // A frame that holds the whole plane (n = n_all) gets 0 here, as the plane moves along with
      // it. With 20 of 100 points the factor is 2 / 100 · (20 - 4) = 0.32.
      D.bottomRightCorner<3, 3>() += 2 / n_all * (n - n * n / n_all) * U;
      H.block<6, 6>(kVariablesPerFrame * frame, kVariablesPerFrame * frame) += D;
      terms.push_back({frame, n, A, b, B});
    }

    const double n2 = n_all * n_all;
    for (std::size_t x = 0; x < terms.size(); ++x) {
      // Frames couple through the common mean and normal. `seen` is ascending, so these blocks
      // fall above the diagonal.
      for (std::size_t y = x + 1; y < terms.size(); ++y) {
        const FrameTerm& i = terms[x];
        const FrameTerm& k = terms[y];
        Matrix66d O = i.A.transpose() * W * k.A;
        O.topLeftCorner<3, 3>() -= 2 / n2 * i.b * k.b.transpose();
        O.topRightCorner<3, 3>() -= 2 * k.count / n2 * i.B;
        O.bottomLeftCorner<3, 3>() -= 2 * i.count / n2 * k.B.transpose();
        // For 20 and 80 of 100 points the factor is -0.32, which cancels the 0.32 on the diagonal:
        // shifting both frames alike costs nothing.
        O.bottomRightCorner<3, 3>() -= 2 * i.count * k.count / n2 * U;
        H.block<6, 6>(kVariablesPerFrame * i.frame, kVariablesPerFrame * k.frame) += O;
      }
    }
  }
  for (int row = 1; row < frame_count; ++row) {
    for (int column = 0; column < row; ++column) {
      H.block<6, 6>(kVariablesPerFrame * row, kVariablesPerFrame * column) =
          H.block<6, 6>(kVariablesPerFrame * column, kVariablesPerFrame * row).transpose();
    }
  }
}

void PlaneCostTerms::evaluatePlaneCost(const FramePoses& poses, double& residual) const {
  residual = 0;
  for (const std::vector<PointMoments>* clusters : planes) {
    const PlaneShape shape = planeShape(*clusters, poses, frame_count, [](int) {});
    if (shape.count > 0) residual += shape.eigenvalues(0);
  }
}

std::vector<std::pair<int, int>> PlaneCostSolver::workerRanges(int plane_count) {
  const int workers = plane_count >= kWorkers ? kWorkers : 1;
  const double part = static_cast<double>(plane_count) / workers;
  std::vector<std::pair<int, int>> ranges;
  for (int k = 0; k < workers; ++k) {
    // Neighbouring ranges share a bound and the last one ends at plane_count, so rounding drops no
    // plane: 10 planes on 4 workers would give 0-2, 2-5, 5-7 and 7-10.
    ranges.emplace_back(static_cast<int>(part * k),
                        k + 1 == workers ? plane_count : static_cast<int>(part * (k + 1)));
  }
  return ranges;
}

double PlaneCostSolver::evaluateOnWorkers(const FramePoses& poses, const PlaneCostTerms& terms,
                                          MatrixXd& H, VectorXd& g) const {
  H.setZero(variable_count, variable_count);
  g.setZero(variable_count);
  const int planes = static_cast<int>(terms.planes.size());
  const std::vector<std::pair<int, int>> ranges = workerRanges(planes);
  struct Share {
    MatrixXd H;
    VectorXd g;
    double residual = 0;
  };
  std::vector<Share> shares(ranges.size());
  std::vector<std::thread> workers;
  workers.reserve(ranges.size());
  for (std::size_t k = 0; k < ranges.size(); ++k) {
    shares[k].H.resize(variable_count, variable_count);
    shares[k].g.resize(variable_count);
    // Each thread has its own copy of the poses and its own share, so no lock is needed; `shares`
    // already has its final size, which keeps the references valid.
    workers.emplace_back([&terms, &share = shares[k], range = ranges[k], poses] {
      terms.evaluatePlaneRange(poses, range.first, range.second, share.H, share.g, share.residual);
    });
  }
  double residual = 0;
  for (std::size_t k = 0; k < workers.size(); ++k) {
    workers[k].join();
    H += shares[k].H;
    g += shares[k].g;
    residual += shares[k].residual;
  }
  // The cost is a mean, while H and g stay sums; refinePoses divides the predicted decrease by the
  // plane count to match. There must be at least one plane.
  return residual / planes;
}

void PlaneCostSolver::refinePoses(FramePoses& poses, const PlaneCostTerms& terms) const {
  // The mean cost of no plane is undefined, and no step could be accepted.
  if (terms.planes.empty()) return;
  const double planes = static_cast<double>(terms.planes.size());
  const int variables = variable_count;
  double damping = kInitialDamping;
  double growth = kDampingGrowth;
  bool recompute = true;
  MatrixXd H;
  VectorXd g;
  MatrixXd D = MatrixXd::Identity(variables, variables);
  double cost = 0;
  for (int pass = 0; pass < kMaxPasses; ++pass) {
    // After a rejected step the poses are the same, so H, g and cost still hold.
    if (recompute) cost = evaluateOnWorkers(poses, terms, H, g);
    D.diagonal() = H.diagonal();
    MatrixXd A = H + damping * D;
    // A frame that sees no plane has no say in its own step: hold it, instead of leaving the
    // whole system singular.
    for (int k = 0; k < variables; ++k) {
      if (A(k, k) == 0) A(k, k) = 1;
    }

    std::vector<Eigen::Triplet<double>> entries;
    for (int column = 0; column < variables; ++column) {
      for (int row = 0; row < variables; ++row) {
        if (A(row, column) != 0) entries.emplace_back(row, column, A(row, column));
      }
    }
    Eigen::SparseMatrix<double> sparse(variables, variables);
    sparse.setFromTriplets(entries.begin(), entries.end());
    const Eigen::SimplicialLDLT<Eigen::SparseMatrix<double>, Eigen::Lower, Eigen::AMDOrdering<int>>
        ldlt(sparse);
    VectorXd step;
    if (ldlt.info() == Eigen::Success) step = ldlt.solve(-g);
    if (ldlt.info() != Eigen::Success || !step.allFinite()) {
      // Damping rises faster with each failure in a row: 0.01, 0.02, 0.08, 0.64.
      damping *= growth;
      growth *= 2;
      recompute = false;
      continue;
    }

    FramePoses trial = poses;
    for (int frame = 0; frame < frame_count && frame < static_cast<int>(trial.size()); ++frame) {
      // The rotation step is applied on the right and the position step is added, as the
      // derivatives in evaluatePlaneRange assume.
      trial[frame].rotation =
          poses[frame].rotation * rotationExp(step.segment<3>(kVariablesPerFrame * frame));
      trial[frame].position += step.segment<3>(kVariablesPerFrame * frame + 3);
    }
    // The decrease that the quadratic model promises, with H · step replaced by -g - damping · D ·
    // step.
    const double predicted = g.size() == 0 ? 0.0 : 0.5 * step.dot(damping * D * step - g);
    double trial_cost = 0;
    terms.evaluatePlaneCost(trial, trial_cost);
    const double decrease = cost - trial_cost / planes;
    if (decrease > 0) {
      poses = std::move(trial);
      const double ratio = decrease / (predicted / planes);
      const double f = 1 - std::pow(2 * ratio - 1, 3);
      // A decrease as predicted (ratio 1) cuts the damping to a third, a ratio of 0.5 leaves it,
      // and 0.1 multiplies it by 1.512.
      damping *= std::max(f, 1.0 / 3.0);
      growth = kDampingGrowth;
      recompute = true;
    } else {
      damping *= growth;
      growth *= 2;
      recompute = false;
    }
    if (std::abs(decrease) / cost < kMinRelativeDecrease) break;
  }
}

}  // namespace lidar_ba
