/*
 * Thins clouds to one point per grid cell and writes clouds for display. Both thinnings run on
 * forEachCell: their visitors append one record whenever a cell is new, so a cell's slot is also
 * the index of its record. The output is then built from the records in that order, under the
 * input's header.
 */
#include "libs/trajmap/mapping/cloud_grids.h"

#include <pcl/io/pcd_io.h>

#include <unordered_map>
#include <vector>

#include "libs/trajmap/core/log.h"
#include "libs/trajmap/mapping/ba_types.h"

namespace lidar_ba {
namespace {

// Calls visit(slot, first in its cell, cell key, point index) for every finite point; slots number
// the cells in the order of their first point.
template <typename Visit>
void forEachCell(const SLAM::ColorCloud& cloud, double cell, Visit&& visit) {
  std::unordered_map<GridCellKey, std::size_t> slots;
  for (std::size_t i = 0; i < cloud.size(); ++i) {
    const Eigen::Vector3d point = cloud[i].getVector3fMap().cast<double>();
    const std::optional<GridCellKey> key = cellKey(point, cell);
    if (!key) continue;
    // The size is taken before the insertion, so new cells are numbered 0, 1, 2 and so on without
    // gaps. A known cell keeps its number, and `added` is false.
    const auto [slot, added] = slots.try_emplace(*key, slots.size());
    visit(slot->second, added, *key, i);
  }
}

// Marks the cloud as unorganised, a single row of points. In PCL, `is_dense` promises that no
// point has NaN or infinite coordinates; the callers can pass true because points without a key
// never reached their records.
void finish(SLAM::ColorCloud& cloud, bool dense) {
  cloud.width = static_cast<std::uint32_t>(cloud.size());
  cloud.height = 1;
  cloud.is_dense = dense;
}

}  // namespace

SLAM::ColorCloud keepNearestToCellCentres(const SLAM::ColorCloud& cloud, double cell) {
  struct Kept {
    std::size_t point;
    double distance;
  };
  std::vector<Kept> kept;
  forEachCell(
      cloud, cell, [&](std::size_t slot, bool added, const GridCellKey& key, std::size_t i) {
        // Cell k spans k * cell to (k + 1) * cell, hence the half: key 2 with an edge of 0.5 has
        // its centre at 1.25.
        const Eigen::Vector3d centre((key.x + 0.5) * cell, (key.y + 0.5) * cell,
                                     (key.z + 0.5) * cell);
        // Squared distances order the points just as distances would, without the root.
        const double distance = (cloud[i].getVector3fMap().cast<double>() - centre).squaredNorm();
        if (added) {
          kept.push_back({i, distance});
        } else if (distance < kept[slot].distance) {
          kept[slot] = {i, distance};
        }
      });
  SLAM::ColorCloud thinned;
  thinned.header = cloud.header;
  thinned.reserve(kept.size());
  for (const Kept& k : kept) thinned.push_back(cloud[k.point]);
  finish(thinned, true);
  return thinned;
}

SLAM::ColorCloud averageCells(const SLAM::ColorCloud& cloud, double cell) {
  struct Sum {
    std::size_t first;
    Eigen::Vector3d sum;
    int count;
  };
  std::vector<Sum> sums;
  forEachCell(cloud, cell, [&](std::size_t slot, bool added, const GridCellKey&, std::size_t i) {
    // Summed in double, as adding many coordinates in float would lose digits.
    const Eigen::Vector3d point = cloud[i].getVector3fMap().cast<double>();
    if (added) {
      sums.push_back({i, point, 1});
    } else {
      sums[slot].sum += point;
      ++sums[slot].count;
    }
  });
  SLAM::ColorCloud averaged;
  averaged.header = cloud.header;
  averaged.reserve(sums.size());
  for (const Sum& s : sums) {
    // Starts from a copy of the first point, so all fields other than the position are that
    // point's and are not averaged.
    PointXYZIRTRGB point = cloud[s.first];
    point.getVector3fMap() = (s.sum / s.count).cast<float>();
    averaged.push_back(point);
  }
  finish(averaged, true);
  return averaged;
}

bool writeDisplayCloud(const std::string& path, const SLAM::ColorCloud& cloud) {
  if (cloud.empty()) {
    SLAM_LOG_WARNING << "No plane to display, " << path << " not written.";
    return false;
  }
  try {
    // The writer can fail through its return code or by throwing; both ways end in a warning and
    // false.
    if (pcl::PCDWriter().writeBinary(path, cloud) == 0) return true;
    SLAM_LOG_WARNING << "Cannot write " << path;
  } catch (const pcl::IOException& error) {
    SLAM_LOG_WARNING << "Cannot write " << path << ": " << error.what();
  }
  return false;
}

}  // namespace lidar_ba
