// The adaptive octree that finds the planar patches of a bundle adjustment problem. The frames of
// one problem are dropped into a hash grid of cubic voxels in world coordinates; each occupied
// voxel is the root of an octree of at most three levels, whose cells are split until they are
// judged a plane or rejected. Plane cells keep each frame's point moments for the optimiser.
//
// Only one adjustment may run at a time in a process: the plane thresholds are process-wide.
#pragma once

#include <trajmap/point_types.h>

#include <Eigen/Core>
#include <array>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "libs/trajmap/mapping/ba_types.h"

namespace lidar_ba {

using FramePoses = std::vector<FramePoseState>;

// The plane cells handed to the optimiser. The cells stay owned by their grid.
struct PlaneCostTerms {
  std::vector<const std::vector<PointMoments>*> planes;  // per plane, one entry per frame
  std::int32_t frame_count = 0;

  // Overwrites the outputs with the cost, gradient and Hessian of the planes [head, end), by the
  // 6 variables per frame (rotation increment on the right, then translation). H and g must be
  // sized 6 · frame_count. The cost of a plane is the smallest eigenvalue of its covariance.
  void evaluatePlaneRange(const FramePoses& poses, int head, int end, Eigen::MatrixXd& H,
                          Eigen::VectorXd& g, double& residual) const;
  // The cost of all planes, without derivatives.
  void evaluatePlaneCost(const FramePoses& poses, double& residual) const;
};

// The flatness (smallest over largest eigenvalue) up to which a cell of each depth is a plane.
// 0.3, 0.1, 0.06, 0.03 until the first global stage of an adjustment installs its own.
std::array<float, 4> planeRatioByDepth();
void setPlaneRatioByDepth(const std::array<float, 4>& ratios);

class PlaneCell {
 public:
  enum State : std::int32_t { kOpen = 0, kRejected = 1, kPlane = 2 };
  static constexpr int kMaxDepth = 2;

  PlaneCell(int depth, int frame_count);
  PlaneCell(const PlaneCell&) = delete;
  PlaneCell& operator=(const PlaneCell&) = delete;
  virtual ~PlaneCell() = default;

  // A point of frame `frame` in that frame's own coordinates.
  void addPoint(int frame, const Eigen::Vector3d& point);

  // Judges and splits the subtree; once per tree, since a split cell gives up what its test needs.
  void subdivideCell(const FramePoses& poses);
  // Also stores the plane's centre, normal, eigenvalues and flatness.
  bool testPlanarity(const FramePoses& poses);
  // Hands frame `frame`'s points to the children and releases them here.
  void splitFramePoints(const FramePoseState& pose, int frame);
  // Adds the plane cells that at least two frames see.
  void collectPlanes(PlaneCostTerms& terms) const;
  // Appends the points of the plane cells in world coordinates, one random colour per plane and
  // the cell's display value as intensity. `depth` is that of this cell.
  void appendPlanePoints(SLAM::ColorCloud& cloud, const FramePoses& poses, int depth) const;

  std::int32_t plane_state = kOpen;
  std::int32_t depth = 0;
  std::int32_t frame_count = 0;
  std::vector<std::vector<Eigen::Vector3d>> frame_points;  // per frame, sensor coordinates
  std::vector<PointMoments> frame_clusters;                // per frame, of frame_points
  std::array<std::unique_ptr<PlaneCell>, 8> children;
  Eigen::Vector3f cell_centre = Eigen::Vector3f::Zero();  // world
  float cell_quarter = 0;                                 // of the edge
  Eigen::Vector3d plane_centre = Eigen::Vector3d::Zero();
  Eigen::Vector3d plane_normal = Eigen::Vector3d::Zero();
  Eigen::Vector3d eigenvalues = Eigen::Vector3d::Zero();  // ascending
  double flatness = 0;
  double display_value = 0;

 private:
  void release();
  int childIndex(const Eigen::Vector3d& world) const;
};

class PlaneRootCell : public PlaneCell {
 public:
  using PlaneCell::PlaneCell;
};

using VoxelGrid = std::unordered_map<GridCellKey, std::unique_ptr<PlaneRootCell>>;

// Adds every point of one frame to the grid: the voxel is chosen in world coordinates, the point is
// kept in the frame's. Points that are not finite are left out.
void insertFramePoints(VoxelGrid& grid, const SLAM::ColorCloud& cloud, const FramePoseState& pose,
                       int frame_index, int frame_count, double voxel_size);

}  // namespace lidar_ba
