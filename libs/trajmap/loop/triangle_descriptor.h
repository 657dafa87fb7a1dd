#pragma once

#include <cstdint>
#include <vector>

#include "libs/trajmap/loop/loop_cloud.h"
#include "libs/trajmap/loop/triangle_settings.h"

// Three corners of a frame. The side lengths do not depend on where the frame was taken from, so
// they find a place again; the vertices then give the transform. A run keeps millions of these,
// hence the single precision of all that comes from a cloud.
struct TriangleDescriptor {
  Eigen::Vector3d sides;  // ascending, in units of `side_resolution`
  // The columns are A, B and C, which lie opposite the longest, the middle and the shortest side.
  Eigen::Matrix3f vertices;
  Eigen::Vector3f vertex_counts;  // the corners' strengths
  Eigen::Vector3f normal_dots;    // 5 |cos| of the angles between the normals at AB, AC and BC
  std::uint32_t frame_id;
};

// The triangles that each corner forms with two of its nearest ones. Those that are equal to the
// millimetre are built once.
std::vector<TriangleDescriptor> build_triangles(const OrientedCloud::ConstPtr& corners,
                                                std::uint32_t frameId,
                                                const TriangleSettings& settings);
