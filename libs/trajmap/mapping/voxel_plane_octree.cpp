/*
 * Sorts the points of several frames into voxels, then splits each voxel's octree until its cells
 * count as planes or are rejected. insertFramePoints must have run for every frame before
 * subdivideCell runs on the roots, because a split cell no longer holds the lists that addPoint
 * writes to. After that, collectPlanes and appendPlanePoints walk the finished trees and pick out
 * the plane cells. Points and moments stay in their frame's own coordinates throughout, and poses
 * are applied only when a world position is needed.
 */
#include "libs/trajmap/mapping/voxel_plane_octree.h"

#include <Eigen/Eigenvalues>
#include <atomic>
#include <cmath>
#include <cstdlib>

namespace lidar_ba {
namespace {

// A cell with fewer points, summed over its frames, is rejected without a test.
constexpr int kMinCellPoints = 15;
// A plane must be seen by this many frames to constrain their poses.
constexpr int kMinSeeingFrames = 2;

// Written by the global stage, read by every plane test; atomic so that a second adjustment
// running by mistake reads stale thresholds rather than torn ones.
std::array<std::atomic<float>, 4> g_planeRatioByDepth{0.3F, 0.1F, 0.06F, 0.03F};

template <typename T>
void releaseVector(std::vector<T>& list) {
  // Swapping with an empty temporary gives the memory back, whereas clear() would keep the
  // capacity. The list ends up with size 0, so code that indexes it by frame must not run
  // afterwards.
  std::vector<T>().swap(list);
}

// The multiplication is done in double, so it cannot overflow an int. Each new cell takes one draw
// from the process-wide rand() sequence.
double drawDisplayValue() { return 255.0 * std::rand() / 2147483648.0; }

}  // namespace

// Each entry is loaded on its own, so a call that overlaps setPlaneRatioByDepth may return a mix
// of old and new ratios.
std::array<float, 4> planeRatioByDepth() {
  std::array<float, 4> ratios{};
  for (std::size_t i = 0; i < ratios.size(); ++i) {
    ratios[i] = g_planeRatioByDepth[i].load(std::memory_order_relaxed);
  }
  return ratios;
}

void setPlaneRatioByDepth(const std::array<float, 4>& ratios) {
  for (std::size_t i = 0; i < ratios.size(); ++i) {
    g_planeRatioByDepth[i].store(ratios[i], std::memory_order_relaxed);
  }
}

// A negative frame count is clamped for the lists, since its cast to size_t would ask for a huge
// allocation. The member keeps the value as given, and subdivideCell rejects such a cell.
PlaneCell::PlaneCell(int depth, int frame_count)
    : depth(depth),
      frame_count(frame_count),
      frame_points(static_cast<std::size_t>(std::max(frame_count, 0))),
      frame_clusters(static_cast<std::size_t>(std::max(frame_count, 0))),
      display_value(drawDisplayValue()) {}

// The index is not checked here: `frame` must lie in [0, frame_count) and the cell must not have
// been split or rejected. Both lists grow together, so that the moments describe exactly the
// stored points.
void PlaneCell::addPoint(int frame, const Eigen::Vector3d& point) {
  frame_points[frame].push_back(point);
  frame_clusters[frame].add(point);
}

void PlaneCell::release() {
  releaseVector(frame_points);
  releaseVector(frame_clusters);
}

// Gives x, y and z one bit each: a point above the centre in x and z but not in y goes to child 4
// + 0 + 1 = 5. A point exactly on a centre plane counts as below it.
int PlaneCell::childIndex(const Eigen::Vector3d& world) const {
  return 4 * static_cast<int>(world.x() > cell_centre.x()) +
         2 * static_cast<int>(world.y() > cell_centre.y()) +
         static_cast<int>(world.z() > cell_centre.z());
}

// A cell that gets split stays kOpen; only planes and rejected cells change state, and the later
// walks pass through open cells to reach them. `poses` needs an entry for each of the frame_count
// frames, as the split indexes it unchecked.
void PlaneCell::subdivideCell(const FramePoses& poses) {
  if (plane_state != kOpen) {
    for (const auto& child : children) {
      if (child) child->subdivideCell(poses);
    }
    return;
  }
  int points = 0;
  for (const PointMoments& cluster : frame_clusters) points += cluster.count;
  if (frame_count <= 0 || points < kMinCellPoints) {
    plane_state = kRejected;
    release();
    return;
  }
  // A plane keeps both its points and its moments: collectPlanes hands out the moments,
  // appendPlanePoints draws the points.
  if (testPlanarity(poses)) {
    plane_state = kPlane;
    return;
  }
  // The roots have depth 0, so cells of depth 2 are the last to be tested and are not split
  // further.
  if (depth >= kMaxDepth) {
    plane_state = kRejected;
    release();
    return;
  }
  // The children build their own moments from the points they receive, so the parent's can go
  // before the split.
  releaseVector(frame_clusters);
  for (int frame = 0; frame < frame_count; ++frame) splitFramePoints(poses[frame], frame);
  for (const auto& child : children) {
    if (child) child->subdivideCell(poses);
  }
}

// Moves each frame's moments to world coordinates and sums them, so that the cost depends on the
// number of frames and not of points.
bool PlaneCell::testPlanarity(const FramePoses& poses) {
  PointMoments all;
  for (std::size_t frame = 0; frame < frame_clusters.size() && frame < poses.size(); ++frame) {
    if (frame_clusters[frame].count <= 0) continue;
    PointMoments moved;
    moved.transform(frame_clusters[frame], poses[frame]);
    all += moved;
  }
  if (all.count <= 0) return false;
  const double n = all.count;
  const Eigen::Vector3d centre = all.point_sum / n;
  // The mean outer product less the outer product of the mean gives the covariance without a
  // second pass over the points.
  const Eigen::Matrix3d covariance = all.outer_sum / n - centre * centre.transpose();
  const Eigen::SelfAdjointEigenSolver<Eigen::Matrix3d> solver(covariance);
  plane_centre = centre;
  // The solver sorts eigenvalues in ascending order, so column 0 is the direction of least spread,
  // which is the plane's normal.
  plane_normal = solver.eigenvectors().col(0);
  eigenvalues = solver.eigenvalues();
  // Coincident points have no shape, and so no plane.
  if (!(eigenvalues(2) > 0)) {
    flatness = std::nan("");
    return false;
  }
  // With the initial ratios, eigenvalues of 0.008 and 0.1 give 0.08: a plane at depth 1, where the
  // limit is 0.1, but not at depth 2, where it is 0.06.
  flatness = eigenvalues(0) / eigenvalues(2);
  return flatness <=
         static_cast<double>(g_planeRatioByDepth[depth].load(std::memory_order_relaxed));
}

void PlaneCell::splitFramePoints(const FramePoseState& pose, int frame) {
  for (const Eigen::Vector3d& point : frame_points[frame]) {
    const Eigen::Vector3d world = pose.rotation * point + pose.position;
    const int index = childIndex(world);
    std::unique_ptr<PlaneCell>& child = children[index];
    if (!child) {
      child = std::make_unique<PlaneCell>(depth + 1, frame_count);
      // Uses the same comparison as childIndex, so the centre matches the child's index. A root
      // centred at 0.5 with an edge of 1 has a quarter of 0.25, which puts its children at 0.25
      // and 0.75 on each axis, with a quarter of 0.125.
      for (int axis = 0; axis < 3; ++axis) {
        child->cell_centre(axis) = world(axis) > cell_centre(axis)
                                       ? cell_centre(axis) + cell_quarter
                                       : cell_centre(axis) - cell_quarter;
      }
      child->cell_quarter = cell_quarter * 0.5F;
    }
    child->addPoint(frame, point);
  }
  releaseVector(frame_points[frame]);
}

// `terms.frame_count` must be set beforehand, since at 0 no frame is counted and nothing is
// collected. The stored pointers refer to the cell's own list, so the grid must outlive `terms`.
void PlaneCell::collectPlanes(PlaneCostTerms& terms) const {
  if (plane_state != kPlane) {
    for (const auto& child : children) {
      if (child) child->collectPlanes(terms);
    }
    return;
  }
  int seeing = 0;
  for (int frame = 0; frame < terms.frame_count && frame < static_cast<int>(frame_clusters.size());
       ++frame) {
    if (frame_clusters[frame].count != 0) ++seeing;
  }
  if (seeing >= kMinSeeingFrames) terms.planes.push_back(&frame_clusters);
}

void PlaneCell::appendPlanePoints(SLAM::ColorCloud& cloud, const FramePoses& poses,
                                  int depth) const {
  if (plane_state == kPlane) {
    const auto blue = static_cast<std::uint8_t>(std::rand() % 256);
    const auto green = static_cast<std::uint8_t>(std::rand() % 256);
    const auto red = static_cast<std::uint8_t>(std::rand() % 256);
    for (std::size_t frame = 0; frame < frame_points.size() && frame < poses.size(); ++frame) {
      for (const Eigen::Vector3d& point : frame_points[frame]) {
        PointXYZIRTRGB shown;
        shown.getVector3fMap() =
            (poses[frame].rotation * point + poses[frame].position).cast<float>();
        shown.b = blue;
        shown.g = green;
        shown.r = red;
        shown.intensity = static_cast<float>(display_value);
        cloud.push_back(shown);
      }
    }
    return;
  }
  // Ends the descent by the `depth` argument, not the member, so a walk that starts at a root has
  // to pass 0.
  if (depth >= kMaxDepth) return;
  for (const auto& child : children) {
    if (child) child->appendPlanePoints(cloud, poses, depth + 1);
  }
}

// Every call on one grid must use the same frame_count and voxel_size: a root's lists are sized by
// the first frame that reaches it, and its centre is derived from the voxel size.
void insertFramePoints(VoxelGrid& grid, const SLAM::ColorCloud& cloud, const FramePoseState& pose,
                       int frame_index, int frame_count, double voxel_size) {
  if (frame_index < 0 || frame_index >= frame_count) return;
  for (const PointXYZIRTRGB& input : cloud) {
    const Eigen::Vector3d point = input.getVector3fMap().cast<double>();
    const Eigen::Vector3d world = pose.rotation * point + pose.position;
    const std::optional<GridCellKey> key = cellKey(world, voxel_size);
    if (!key || !point.allFinite()) continue;
    std::unique_ptr<PlaneRootCell>& root = grid[*key];
    if (!root) {
      root = std::make_unique<PlaneRootCell>(0, frame_count);
      // The key counts voxels, so half a voxel is added to reach the centre: key 2 with a size of
      // 0.5 gives 1.25.
      root->cell_centre = Eigen::Vector3f(static_cast<float>((key->x + 0.5) * voxel_size),
                                          static_cast<float>((key->y + 0.5) * voxel_size),
                                          static_cast<float>((key->z + 0.5) * voxel_size));
      root->cell_quarter = static_cast<float>(voxel_size * 0.25F);
    }
    root->addPoint(frame_index, point);
  }
}

}  // namespace lidar_ba
