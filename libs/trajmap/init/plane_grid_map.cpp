/*
 * Sorts points into voxels, fits a plane to each and gives adjacent voxels with similar planes one
 * common plane, against which later points are measured. buildWithMerge has to run first;
 * buildResidual then looks up a point's voxel and counts the match against that voxel's quota
 * until the counts are reset. The hash map stores indices into the voxel vector instead of
 * pointers, because the vector moves its elements as it grows. Pointers to voxels are taken only
 * once all of them exist.
 */
#include "libs/trajmap/init/plane_grid_map.h"

#include <Eigen/Eigenvalues>
#include <algorithm>
#include <array>
#include <cmath>
#include <iterator>

namespace odom_init {
namespace {

constexpr double kMergeMaxNormalMismatch = 0.1;  // one minus the cosine
constexpr double kMergeMaxOffsetM = 0.04;

// Keeps voxel indices and their hash within 64 bits.
constexpr double kMaxCoordinateM = 1e9;

constexpr std::array<VoxelKey, 6> kFaceNeighbours{
    {{-1, 0, 0}, {0, -1, 0}, {0, 0, -1}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};

// Comparisons with NaN are false, so NaN is rejected along with infinities and huge values.
bool isUsable(const Eigen::Vector3d& point) {
  return (point.array().abs() < kMaxCoordinateM).all();
}

struct PlaneFit {
  Plane plane;
  double variance;  // across the plane
};

PlaneFit computePlaneCoefficient(std::span<const PlanePoint> points) {
  const auto count = static_cast<double>(points.size());
  Eigen::Vector3d center = Eigen::Vector3d::Zero();
  for (const PlanePoint& point : points) center += point;
  center /= count;
  Eigen::Matrix3d scatter = Eigen::Matrix3d::Zero();
  for (const PlanePoint& point : points) scatter += (point - center) * (point - center).transpose();

  Eigen::SelfAdjointEigenSolver<Eigen::Matrix3d> solver;
  solver.computeDirect(scatter / count);
  // Eigenvalues come in increasing order: the first is the variance across the plane, and its
  // eigenvector is the unit normal, with arbitrary sign.
  return {{center, solver.eigenvectors().col(0)}, solver.eigenvalues()[0]};
}

// A cosine of at least 0.9 allows about 25.8 degrees. The cosine is signed, so the normals must
// have been turned to the same side first. The offsets are distances from the origin: parallel
// planes at 1.00 m and 1.03 m agree, those at 1.00 m and 1.05 m do not.
bool agree(const Plane& a, const Plane& b) {
  return 1.0 - a.normal.dot(b.normal) <= kMergeMaxNormalMismatch &&
         std::abs(a.normal.dot(a.center) - b.normal.dot(b.center)) <= kMergeMaxOffsetM;
}

}  // namespace

std::size_t VoxelKey::Hasher::operator()(const VoxelKey& key) const {
  constexpr std::int64_t kPrime = 116'101;
  constexpr std::int64_t kModulus = 10'000'000'000;
  // The remainders keep each product small enough for 64 bits. A negative result merely wraps in
  // the cast, which is harmless for a hash.
  return static_cast<std::size_t>((key.z * kPrime % kModulus + key.y) * kPrime % kModulus + key.x);
}

VoxelKey PlaneGridMap::index(const Eigen::Vector3d& point) const {
  const auto along = [&](int axis) {
    // Floor, not truncation: at 0.5 m voxels, -0.2 m gives index -1, while a bare cast would give
    // 0 and join the cells on both sides of zero.
    return static_cast<std::int64_t>(std::floor(point[axis] / settings_.voxel_size));
  };
  return {along(0), along(1), along(2)};
}

PlaneGridMap::VoxelGrid* PlaneGridMap::find(const VoxelKey& key) {
  const auto entry = grid_by_key_.find(key);
  return entry == grid_by_key_.end() ? nullptr : &grids_[entry->second];
}

void PlaneGridMap::buildWithMerge(std::span<const PlanePoint> points) {
  for (const PlanePoint& point : points) {
    if (!isUsable(point)) continue;
    // The current size is the index that a new voxel is about to get; for a known key it is
    // ignored.
    const auto [entry, is_new] = grid_by_key_.try_emplace(index(point), grids_.size());
    if (is_new) grids_.push_back({.key = entry->first});
    grids_[entry->second].points.push_back(point);
  }
  // All planes must be fitted before any merging, since the fill reads those of the neighbours.
  // Merged voxels are skipped later, so agreement is judged on the voxels' own fits and not on a
  // merged plane.
  for (VoxelGrid& voxel : grids_) updatePlane(voxel);
  for (VoxelGrid& voxel : grids_) {
    if (voxel.plane && !voxel.merged) updatePlaneCoefficient(planeMergeAndMark(voxel));
  }
}

// Normals point to the origin's side, so that those of one surface can be compared.
void PlaneGridMap::updatePlane(VoxelGrid& voxel) const {
  // Without a plane a voxel joins no group and accepts no points.
  if (std::ssize(voxel.points) < settings_.min_points) return;
  auto [plane, variance] = computePlaneCoefficient(voxel.points);
  if (variance > settings_.plane_threshold) return;
  if (plane.normal.dot(plane.center) > 0.0) plane.normal = -plane.normal;
  voxel.plane = plane;
}

// A depth-first flood fill. A group can be a whole floor, so the path is not kept on the call
// stack. Each voxel is compared with the one from which it is reached.
std::vector<PlaneGridMap::VoxelGrid*> PlaneGridMap::planeMergeAndMark(VoxelGrid& seed) {
  struct Visit {
    VoxelGrid* voxel;
    std::size_t next_face = 0;
  };
  // Voxels are marked when they are added, not when they are finished, so none can enter the group
  // twice.
  seed.merged = true;
  std::vector<VoxelGrid*> group{&seed};
  std::vector<Visit> path{{&seed}};
  while (!path.empty()) {
    Visit& visit = path.back();
    if (visit.next_face == kFaceNeighbours.size()) {
      path.pop_back();
      continue;
    }
    const VoxelKey& from = visit.voxel->key;
    // The counter advances before the descent, so the search resumes at the next face afterwards.
    // The push below may reallocate the path, after which `visit` must not be used.
    const VoxelKey& step = kFaceNeighbours[visit.next_face++];
    VoxelGrid* next = find({from.x + step.x, from.y + step.y, from.z + step.z});
    if (next == nullptr || next->merged || !next->plane) continue;
    if (!agree(*next->plane, *visit.voxel->plane)) continue;
    next->merged = true;
    group.push_back(next);
    path.push_back({next});
  }
  return group;
}

void PlaneGridMap::updatePlaneCoefficient(std::span<VoxelGrid* const> group) {
  std::vector<PlanePoint> collected;
  for (const VoxelGrid* voxel : group) {
    // Takes all points of a voxel that has no more than max_points, so that dense voxels do not
    // outweigh the others without limit.
    std::ranges::sample(voxel->points, std::back_inserter(collected), settings_.max_points,
                        random_);
  }
  const Plane merged = computePlaneCoefficient(collected).plane;
  for (VoxelGrid* voxel : group) voxel->plane = merged;
}

std::optional<ResidualData> PlaneGridMap::buildResidual(const Eigen::Vector3d& point) {
  VoxelGrid* voxel = isUsable(point) ? find(index(point)) : nullptr;
  if (voxel == nullptr || !voxel->plane || voxel->assoc_count >= settings_.max_points) {
    return std::nullopt;
  }
  // Only successful matches count. With a limit of 100, the 101st point is refused.
  ++voxel->assoc_count;
  return ResidualData{*voxel->plane, voxel->plane->normal.dot(point - voxel->plane->center)};
}

void PlaneGridMap::resetFeatureAssociationCount() {
  for (VoxelGrid& voxel : grids_) voxel.assoc_count = 0;
}

}  // namespace odom_init
