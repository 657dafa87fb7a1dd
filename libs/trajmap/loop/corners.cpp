/*
 * Finds corners where non-planar voxels border planes. corner_extractor takes each well-filled
 * non-planar voxel, gathers the points around it for each linked plane and hands them to
 * extract_corner, which projects them into a sparse image on the plane and lifts the dense cells
 * back to 3D. The candidates of all planes are then thinned by distance and capped by strength.
 * Projected normals recorded in the voxels keep the same points from being projected again along a
 * similar direction.
 */
#include "libs/trajmap/loop/corners.h"

#include <Eigen/Geometry>
#include <algorithm>
#include <map>

namespace {

constexpr double kSameProjectionTolerance = 0.5;
constexpr std::size_t kMinProjectedPoints = 6;
constexpr double kMaxImageOriginMetres = 10;
constexpr int kBlockCells = 5;

// Coordinates (s, t) in a plane.
class PlaneAxes {
 public:
  explicit PlaneAxes(const VoxelPlane& plane)
      : centre_(plane.centre),
        u_(perpendicularTo(plane.normal).normalized()),
        v_(plane.normal.cross(u_).normalized()) {}

  Eigen::Vector2d project(const Eigen::Vector3d& point) const {
    return {v_.dot(point - centre_), u_.dot(point - centre_)};
  }
  Eigen::Vector3d lift(const Eigen::Vector2d& st) const {
    return centre_ + v_ * st.x() + u_ * st.y();
  }

 private:
  static Eigen::Vector3d perpendicularTo(const Eigen::Vector3d& n) {
    // Solves the dot product with n for zero, dividing by a component that is not zero. For (0, 0,
    // 1) this gives (1, 1, 0); the last case is a normal along x.
    if (n.z() != 0) return {1, 1, -(n.x() + n.y()) / n.z()};
    if (n.y() != 0) return {1, -n.x() / n.y(), 0};
    return Eigen::Vector3d::UnitY();
  }

  Eigen::Vector3d centre_;
  // Must stay declared before v_, whose initialiser uses it.
  Eigen::Vector3d u_;
  Eigen::Vector3d v_;
};

struct ImageCell {
  Eigen::Vector2d sum = Eigen::Vector2d::Zero();
  int count = 0;
};

// Only the cells that are hit, ordered by s, then t.
using SparseImage = std::map<std::pair<int, int>, ImageCell>;

SparseImage rasterise(const std::vector<Eigen::Vector2d>& points, double resolution) {
  // The origin ends at or below every point in both axes, so no index is negative and the cast
  // rounds down. It never exceeds 10 m, even if all points lie beyond that.
  Eigen::Vector2d origin = Eigen::Vector2d::Constant(kMaxImageOriginMetres);
  for (const Eigen::Vector2d& point : points) origin = origin.cwiseMin(point);
  SparseImage image;
  for (const Eigen::Vector2d& point : points) {
    const Eigen::Vector2i index = ((point - origin) / resolution).cast<int>();
    ImageCell& cell = image[{index.x(), index.y()}];
    cell.sum += point;
    ++cell.count;
  }
  return image;
}

SparseImage densestCellPerBlock(const SparseImage& image) {
  SparseImage blocks;
  for (const auto& [index, cell] : image) {
    // Indices 0 to 4 fall into block 0 and 5 to 9 into block 1. A new block has count 0, so its
    // first cell always enters; on a tie the earlier cell stays.
    ImageCell& densest = blocks[{index.first / kBlockCells, index.second / kBlockCells}];
    if (cell.count > densest.count) densest = cell;
  }
  return blocks;
}

bool continuesElsewhere(const PlaneVoxel& planar) {
  return std::ranges::any_of(planar.neighbour, [](const PlaneVoxel* next) { return next; });
}

// The points of the non-planar voxels around `key` that have not yet met a plane of this direction.
std::vector<Eigen::Vector3d> claimPointsAround(PlaneVoxelMap& voxels, const GridCellKey& key,
                                               const Eigen::Vector3d& normal) {
  // For unit normals a tolerance of 0.5 is an angle of about 29 degrees.
  const auto sameDirection = [&normal](const Eigen::Vector3d& earlier) {
    return normalsAgree(normal, earlier, kSameProjectionTolerance);
  };
  std::vector<Eigen::Vector3d> points;
  forEachCellOffset([&](const GridCellKey& offset) {
    const auto found = voxels.find(key + offset);
    if (found == voxels.end()) return;
    PlaneVoxel& voxel = found->second;
    if (voxel.plane.is_plane || std::ranges::any_of(voxel.projected_normals, sameDirection)) return;
    points.insert(points.end(), voxel.points.begin(), voxel.points.end());
    // Later calls with a similar normal skip this voxel, so its points count once per direction.
    // Only the voxel's contents change, which keeps the caller's iteration over the map valid.
    voxel.projected_normals.push_back(normal);
  });
  return points;
}

}  // namespace

OrientedCloud corner_extractor(PlaneVoxelMap& voxels, const TriangleSettings& settings) {
  OrientedCloud corners;
  for (const auto& [key, voxel] : voxels) {
    if (voxel.plane.is_plane || voxel.points.size() <= settings.voxel_init_num) continue;
    for (const PlaneVoxel* planar : voxel.neighbour) {
      // A planar voxel without a linked neighbour of its own is no base for corners.
      if (!planar || !continuesElsewhere(*planar)) continue;
      extract_corner(planar->plane, claimPointsAround(voxels, key, planar->plane.normal), settings,
                     corners);
    }
  }
  // Suppression runs before the cap, so weak corners beside a strong one take up no places.
  corners = suppress_corners(corners, settings.non_max_suppression_radius);
  if (corners.size() >= settings.maximum_corner_num) {
    std::ranges::sort(corners.points, std::greater{},
                      [](const pcl::PointXYZINormal& corner) { return corner.intensity; });
    corners.resize(settings.maximum_corner_num);
  }
  return corners;
}

void extract_corner(const VoxelPlane& plane, std::span<const Eigen::Vector3d> points,
                    const TriangleSettings& settings, OrientedCloud& corners) {
  const PlaneAxes axes(plane);
  std::vector<Eigen::Vector2d> projected;
  for (const Eigen::Vector3d& point : points) {
    // The absolute value accepts points on both sides of the plane. Those nearer than proj_dis_min
    // are left out, as they lie almost in the plane itself.
    const double height = std::abs(plane.normal.dot(point - plane.centre));
    if (height >= settings.proj_dis_min && height <= settings.proj_dis_max) {
      projected.push_back(axes.project(point));
    }
  }
  if (projected.size() < kMinProjectedPoints) return;

  const SparseImage image = rasterise(projected, settings.proj_image_resolution);
  for (const auto& [block, cell] : densestCellPerBlock(image)) {
    if (cell.count < settings.corner_thre) continue;
    // The corner is the mean of the cell's projected points, not the cell's centre, and lies on
    // the plane.
    corners.push_back(orientedPoint(axes.lift(cell.sum / cell.count), plane.normal,
                                    static_cast<float>(cell.count)));
  }
}

// A keyframe has hundreds of corners, too few for a search tree to pay.
OrientedCloud suppress_corners(const OrientedCloud& corners, double radius) {
  OrientedCloud survivors;
  for (const pcl::PointXYZINormal& corner : corners) {
    // Tests against all corners, including suppressed ones, so the input order does not matter. In
    // a chain of strengths 9, 7 and 5, each in reach of the next, only 9 survives. Equal corners
    // within the radius remove each other.
    const auto outshines = [&](const pcl::PointXYZINormal& other) {
      return &other != &corner && other.intensity >= corner.intensity &&
             (positionOf(other) - positionOf(corner)).squaredNorm() <= radius * radius;
    };
    if (std::ranges::none_of(corners, outshines)) survivors.push_back(corner);
  }
  return survivors;
}
