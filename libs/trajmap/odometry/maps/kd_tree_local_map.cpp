/*
 * Keeps the local map as points in a kd-tree, inside a cube that follows the sensor. Trimming
 * shifts the cube when the sensor comes near a face and deletes what falls out. Matching reads
 * neighbours through searchNearest, and adding a frame uses such neighbour lists to decide, point
 * by point, what is worth storing. List i must belong to point i of the cloud, nearest first.
 */
#include "libs/trajmap/odometry/maps/kd_tree_local_map.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <map>

namespace {

constexpr float kDeleteCriterion = 0.5F;
constexpr float kBalanceCriterion = 0.6F;
constexpr std::size_t kNeighboursCompared = 5;

enum class Admission { Drop, AddThinned, AddAsIs };

Admission admissionOf(const Eigen::Vector3f& point, const Eigen::Vector3f& voxel_centre,
                      float voxel_size, std::span<const NearPoint> nearest) {
  if (nearest.empty()) return Admission::AddThinned;
  // The nearest stored point must be outside the voxel's extent on all three axes. For a voxel of
  // 0.5, an offset of (0.3, 0.3, 0.3) from the centre qualifies, while (0.3, 0.3, 0.1) goes on to
  // the comparison below.
  if (((nearest.front().position - voxel_centre).array().abs() > voxel_size / 2).all()) {
    return Admission::AddAsIs;
  }
  // With fewer than five neighbours the comparison is left to the tree's own thinning.
  if (nearest.size() < kNeighboursCompared) return Admission::AddThinned;
  const float offset = (point - voxel_centre).squaredNorm();
  const bool beaten =
      std::ranges::any_of(nearest.first(kNeighboursCompared), [&](const NearPoint& stored) {
        return (stored.position - voxel_centre).squaredNorm() < offset;
      });
  return beaten ? Admission::Drop : Admission::AddThinned;
}

}  // namespace

KdTreeLocalMap::KdTreeLocalMap(double voxel_size, double detection_range)
    : voxel_size_(static_cast<float>(voxel_size)),
      detection_range_(static_cast<float>(detection_range)),
      tree_(kDeleteCriterion, kBalanceCriterion, voxel_size_) {}

void KdTreeLocalMap::seedLocalMapFromWorldCloud(const SLAM::LidarCloud& world, int /*frame*/) {
  tree_.Build({world.begin(), world.end()});
}

bool KdTreeLocalMap::trimLocalMap(const Eigen::Vector3d& sensor, int /*frame*/) {
  constexpr auto kHalfEdgeM = static_cast<float>(kCubeLengthM / 2);
  if (tree_.size() == 0) return false;
  const Eigen::Array3f position = sensor.cast<float>();
  // The first call with a filled map only centres the cube on the sensor, and nothing is deleted.
  if (!cube_) {
    cube_ = AxisBox{position - kHalfEdgeM, position + kHalfEdgeM};
    return false;
  }

  // All slabs are cut from the cube as it was, because cube_ already moves inside the loop.
  const AxisBox old = *cube_;
  // For example, with a half edge of 500, a range of 100 and a cube from 0 to 1000, a sensor at 90
  // shifts the cube by -400 to -400..600, and the slab 600..1000 is deleted.
  const float step = kHalfEdgeM - detection_range_;
  std::vector<AxisBox> slabs;
  for (int axis = 0; axis < 3; ++axis) {
    float shift = 0.0F;
    if (std::abs(position[axis] - old.box_min[axis]) <= detection_range_) {
      shift = -step;
      slabs.emplace_back(old).box_min[axis] = old.box_max[axis] - step;
    } else if (std::abs(position[axis] - old.box_max[axis]) <= detection_range_) {
      shift = step;
      slabs.emplace_back(old).box_max[axis] = old.box_min[axis] + step;
    }
    cube_->box_min[axis] += shift;
    cube_->box_max[axis] += shift;
  }
  tree_.deleteBoxes(slabs);
  return !slabs.empty();
}

MapInsertStats KdTreeLocalMap::addFrameToMap(const SLAM::LidarCloud& world,
                                             const NearestLists& nearest, int /*frame*/) {
  std::vector<PointXYZIRT> thinned;
  std::vector<PointXYZIRT> as_is;
  // Maps a voxel to its candidate's index in thinned, so each voxel sends the tree one point at
  // most. The float keys come from floor, so points of one voxel compare equal.
  std::map<std::array<float, 3>, std::size_t> thinned_by_voxel;

  for (std::size_t i = 0; i < world.size(); ++i) {
    const Eigen::Vector3f point = world[i].getVector3fMap();
    // A NaN in the key would break the ordering of the map.
    if (!point.allFinite()) continue;
    const Eigen::Array3f voxel = (point.array() / voxel_size_).floor();
    const Eigen::Vector3f centre = voxel * voxel_size_ + voxel_size_ / 2;
    const Admission admission = admissionOf(point, centre, voxel_size_, nearest[i]);
    if (admission == Admission::AddAsIs) as_is.push_back(world[i]);
    if (admission != Admission::AddThinned) continue;

    const auto [entry, is_new] =
        thinned_by_voxel.try_emplace({voxel.x(), voxel.y(), voxel.z()}, thinned.size());
    if (is_new) thinned.push_back(world[i]);
    PointXYZIRT& candidate = thinned[entry->second];
    // A tie keeps the earlier point, so the result follows the order of the cloud.
    if ((point - centre).squaredNorm() < (candidate.getVector3fMap() - centre).squaredNorm()) {
      candidate = world[i];
    }
  }
  // Thinning clears a point's whole cube, so it comes first; points added as they are would
  // otherwise be deleted again by it.
  tree_.addPoints(thinned, true);
  tree_.addPoints(as_is, false);
  return {};
}

std::size_t KdTreeLocalMap::searchNearest(const Eigen::Vector3f& query,
                                          const Eigen::Vector3d& /*sensor*/,
                                          std::span<NearPoint> out) const {
  // Each thread has its own buffer, so parallel searches do not share it and its memory is reused
  // between calls.
  thread_local std::vector<IncrementalKdTree::Neighbour> found;
  tree_.searchNearest(query, static_cast<int>(out.size()), found, kMatchRadiusM);
  std::ranges::transform(found, out.begin(), [](const IncrementalKdTree::Neighbour& neighbour) {
    return NearPoint{neighbour.point.getVector3fMap(), neighbour.squared_distance};
  });
  // Entries of out past this count are left untouched, so the caller must not read them.
  return found.size();
}
