/*
 * Joins each corner with pairs of its nearest corners and describes the triangles whose sides are
 * in range. Each side carries the vertex opposite it through the sort by length, so the sorted
 * sides give both the key that drops duplicates and the naming of the vertices. The sides point
 * into the corner cloud, which must stay in place until the triangle is described.
 */
#include "libs/trajmap/loop/triangle_descriptor.h"

#include <algorithm>
#include <array>
#include <unordered_set>

#include "libs/trajmap/loop/grid_cell.h"
#include "libs/trajmap/registration/cloud_kd_tree.h"

namespace {

constexpr double kMillimetresPerMetre = 1000;
constexpr double kNormalDotScale = 5;

struct Side {
  double length;
  const pcl::PointXYZINormal* opposite;
};
using Triangle = std::array<Side, 3>;  // shortest side first

Triangle triangleOf(const pcl::PointXYZINormal& p, const pcl::PointXYZINormal& q,
                    const pcl::PointXYZINormal& r) {
  Triangle sides = {{{(positionOf(p) - positionOf(q)).norm(), &r},
                     {(positionOf(p) - positionOf(r)).norm(), &q},
                     {(positionOf(q) - positionOf(r)).norm(), &p}}};
  std::ranges::sort(sides, {}, &Side::length);
  return sides;
}

// Truncates to whole millimetres, so 2.3456 m becomes 2345. As the sides are already sorted, the
// key is the same from whichever corner the triangle was formed.
GridCellKey millimetresOf(const Triangle& sides) {
  const auto millimetres = [](const Side& side) {
    return static_cast<std::int64_t>(static_cast<float>(side.length * kMillimetresPerMetre));
  };
  return {millimetres(sides[0]), millimetres(sides[1]), millimetres(sides[2])};
}

// C lies opposite the shortest side, so that side is AB; AC is the middle one and BC the longest.
// Sides and normal products therefore share one order. A 3 m side at a resolution of 0.2 is stored
// as 15.
TriangleDescriptor describe(const Triangle& sides, double resolution, std::uint32_t frameId) {
  const pcl::PointXYZINormal& a = *sides[2].opposite;
  const pcl::PointXYZINormal& b = *sides[1].opposite;
  const pcl::PointXYZINormal& c = *sides[0].opposite;
  const Eigen::Vector3d cosines(normalOf(a).dot(normalOf(b)), normalOf(a).dot(normalOf(c)),
                                normalOf(b).dot(normalOf(c)));
  TriangleDescriptor descriptor;
  descriptor.sides =
      Eigen::Vector3d(sides[0].length, sides[1].length, sides[2].length) / resolution;
  descriptor.vertices << a.getVector3fMap(), b.getVector3fMap(), c.getVector3fMap();
  descriptor.vertex_counts = {a.intensity, b.intensity, c.intensity};
  // The absolute value makes a normal and its opposite count as the same direction.
  descriptor.normal_dots = (kNormalDotScale * cosines).cwiseAbs().cast<float>();
  descriptor.frame_id = frameId;
  return descriptor;
}

}  // namespace

std::vector<TriangleDescriptor> build_triangles(const OrientedCloud::ConstPtr& corners,
                                                std::uint32_t frameId,
                                                const TriangleSettings& settings) {
  std::vector<TriangleDescriptor> descriptors;
  if (corners->empty()) return descriptors;
  CloudKdTree<pcl::PointXYZINormal> tree;
  tree.setInputCloud(corners);

  std::unordered_set<GridCellKey, GridCellKey::Hash> built;
  std::vector<int> near;
  std::vector<float> squaredDistances;
  for (const pcl::PointXYZINormal& corner : *corners) {
    tree.nearestKSearch(corner, settings.descriptor_near_num, near, squaredDistances);
    // Entry 0 is the corner itself. With k above m each pair comes once: 15 entries give 14 * 13 /
    // 2 = 91 triangles.
    for (std::size_t m = 1; m < near.size(); ++m) {
      for (std::size_t k = m + 1; k < near.size(); ++k) {
        const Triangle sides = triangleOf(corner, (*corners)[near[m]], (*corners)[near[k]]);
        const bool inRange = sides.front().length >= settings.descriptor_min_len &&
                             sides.back().length <= settings.descriptor_max_len;
        // Only triangles in range enter the set, and the insertion succeeds just for the first
        // with its key.
        if (inRange && built.insert(millimetresOf(sides)).second) {
          descriptors.push_back(describe(sides, settings.side_resolution, frameId));
        }
      }
    }
  }
  return descriptors;
}
