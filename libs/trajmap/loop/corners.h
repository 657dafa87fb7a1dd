#pragma once

#include <span>

#include "libs/trajmap/loop/plane_voxels.h"

// A corner is a spot on a plane over which many points stand: the foot of an edge or of a post. It
// carries the plane's normal, and the number of those points as its intensity.

// The strongest corners of a connected voxel map. Marks the voxels that it projects.
OrientedCloud corner_extractor(PlaneVoxelMap& voxels, const TriangleSettings& settings);

// Projects the points onto the plane and appends the densest cell of each block of 5 x 5 cells, if
// it is dense enough.
void extract_corner(const VoxelPlane& plane, std::span<const Eigen::Vector3d> points,
                    const TriangleSettings& settings, OrientedCloud& corners);

// The corners that are stronger than every other one within the radius.
OrientedCloud suppress_corners(const OrientedCloud& corners, double radius);
