#pragma once

#include <array>
#include <unordered_map>
#include <vector>

#include "libs/trajmap/loop/grid_cell.h"
#include "libs/trajmap/loop/loop_cloud.h"
#include "libs/trajmap/loop/triangle_settings.h"

struct VoxelPlane {
  Eigen::Vector3d centre = Eigen::Vector3d::Zero();
  Eigen::Vector3d normal = Eigen::Vector3d::Zero();
  bool is_plane = false;
};

struct PlaneVoxel {
  // Fits `plane` if there are enough points.
  void fit_voxel_plane(const TriangleSettings& settings);

  std::vector<Eigen::Vector3d> points;
  VoxelPlane plane;
  // The voxels across the faces +x, +y, +z, -x, -y, -z that are connected, else null. A planar
  // voxel is connected to those that continue its plane, any other voxel to all planar ones.
  std::array<const PlaneVoxel*, 6> neighbour{};
  // The normals of the planes onto which the points have been projected.
  std::vector<Eigen::Vector3d> projected_normals;
};

using PlaneVoxelMap = std::unordered_map<GridCellKey, PlaneVoxel, GridCellKey::Hash>;

// Cuts the cloud into voxels and fits their planes.
PlaneVoxelMap init_voxel_map(const LoopCloud& cloud, const TriangleSettings& settings);

// Centre and normal of every planar voxel.
OrientedCloud getPlane(const PlaneVoxelMap& voxels);

// Sets every voxel's `neighbour` links, which point into the map.
void build_connection(PlaneVoxelMap& voxels, const TriangleSettings& settings);
