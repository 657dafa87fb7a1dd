/*
 * Divides a cloud into voxels, fits a plane to those with enough points and links neighbouring
 * voxels. The links depend on the planes, so build_connection() comes after init_voxel_map(), and
 * the map has to outlive the links.
 */
#include "libs/trajmap/loop/plane_voxels.h"

#include "libs/trajmap/loop/point_spread.h"

namespace {

constexpr std::array<GridCellKey, 6> kFaceOffsets = {
    {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {-1, 0, 0}, {0, -1, 0}, {0, 0, -1}}};

// The variances ascend, so column 0 is the direction in which the points spread least, which is
// the normal. The points count as a plane if their variance along it is small enough.
VoxelPlane init_plane(const std::vector<Eigen::Vector3d>& points, double maxVariance) {
  PointSpread spread;
  for (const Eigen::Vector3d& point : points) spread.add(point);
  const PointSpread::PrincipalAxes axes = spread.principalAxes();
  return {spread.mean(), axes.directions.col(0), axes.variances[0] < maxVariance};
}

}  // namespace

void PlaneVoxel::fit_voxel_plane(const TriangleSettings& settings) {
  if (points.size() > settings.voxel_init_num) {
    plane = init_plane(points, settings.plane_detection_thre);
  }
}

PlaneVoxelMap init_voxel_map(const LoopCloud& cloud, const TriangleSettings& settings) {
  PlaneVoxelMap voxels;
  for (const pcl::PointXYZI& point : cloud) {
    const Eigen::Vector3d position = positionOf(point);
    voxels[GridCellKey::of(position, settings.voxel_size)].points.push_back(position);
  }
  for (auto& [key, voxel] : voxels) voxel.fit_voxel_plane(settings);
  return voxels;
}

OrientedCloud getPlane(const PlaneVoxelMap& voxels) {
  OrientedCloud planes;
  for (const auto& [key, voxel] : voxels) {
    if (voxel.plane.is_plane)
      planes.push_back(orientedPoint(voxel.plane.centre, voxel.plane.normal));
  }
  return planes;
}

void build_connection(PlaneVoxelMap& voxels, const TriangleSettings& settings) {
  for (auto& [key, voxel] : voxels) {
    for (std::size_t face = 0; face < kFaceOffsets.size(); ++face) {
      // find() is used because [] would insert empty voxels during the loop over the same map.
      const auto found = voxels.find(key + kFaceOffsets[face]);
      if (found == voxels.end() || !found->second.plane.is_plane) continue;
      // Links can run one way: a voxel without a plane points to its planar neighbour, which does
      // not point back.
      if (!voxel.plane.is_plane || normalsAgree(voxel.plane.normal, found->second.plane.normal,
                                                settings.plane_merge_normal_thre)) {
        voxel.neighbour[face] = &found->second;
      }
    }
  }
}
