/*
 * Splits a coloured cloud into grid cells and filters each dense cell on its own, so that the
 * cells can be worked on in parallel and no neighbour search crosses a cell border. The light
 * entry point supplies the settings. The main routine has the grid built, copies the points of
 * each cell into a small cloud, tests the dense ones and joins the survivors in grid order.
 * Results go into one slot per cell, and the input must stay intact until the last cell is copied.
 */
#include "libs/trajmap/mapping/denoise.h"

#include <omp.h>

#include <Eigen/Eigenvalues>
#include <algorithm>
#include <cmath>
#include <ctime>
#include <iostream>
#include <limits>

#include "libs/trajmap/registration/cloud_kd_tree.h"
#include "libs/trajmap/registration/voxel_filter.h"

namespace {

constexpr float kSurfaceLeaf = 0.1F;

bool finite(const PointXYZIRTRGB& p) {
  // A NaN fails each comparison and an infinity exceeds the largest float, so both give false.
  const float largest = std::numeric_limits<float>::max();
  return std::abs(p.x) <= largest && std::abs(p.y) <= largest && std::abs(p.z) <= largest;
}

// The surface variation of the m surface points nearest `point`: the smallest eigenvalue of their
// covariance over the sum of all three. NaN with fewer than 3 of them.
float curvature(const CloudKdTree<PointXYZIRTRGB>& surface_tree, const SLAM::ColorCloud& surface,
                const PointXYZIRTRGB& point, int m) {
  std::vector<int> found;
  std::vector<float> distances;
  if (surface_tree.nearestKSearch(point, m, found, distances) < 3) {
    return std::numeric_limits<float>::quiet_NaN();
  }
  Eigen::Vector3d mean = Eigen::Vector3d::Zero();
  for (const int j : found) mean += surface[j].getVector3fMap().cast<double>();
  mean /= static_cast<double>(found.size());
  Eigen::Matrix3d covariance = Eigen::Matrix3d::Zero();
  for (const int j : found) {
    const Eigen::Vector3d d = surface[j].getVector3fMap().cast<double>() - mean;
    covariance += d * d.transpose();
  }
  covariance /= static_cast<double>(found.size());
  // The solver returns the eigenvalues in ascending order, so values[0] is the spread across the
  // best-fitting plane. Eigenvalues of 0, 1 and 1 give 0, a perfect plane; three equal ones give
  // 1/3, the largest possible result.
  const Eigen::Vector3d values =
      Eigen::SelfAdjointEigenSolver<Eigen::Matrix3d>(covariance, Eigen::EigenvaluesOnly)
          .eigenvalues();
  const double sum = values.sum();
  // The sum is zero when all the found points coincide; that counts as flat and avoids dividing by
  // zero. Rounding can push the smallest eigenvalue slightly below zero, hence the absolute value.
  return sum == 0 ? 0.0F : static_cast<float>(std::abs(values[0] / sum));
}

// What survives of one cell of 100 points or more.
SLAM::ColorCloud::Ptr denoiseCell(const SLAM::ColorCloud::Ptr& cell, int k, int m, double c) {
  const std::size_t count = cell->size();
  CloudKdTree<PointXYZIRTRGB> tree;
  std::vector<std::vector<int>> neighbours(count);
  try {
    tree.setInputCloud(cell);
  } catch (const std::runtime_error&) {
    return SLAM::ColorCloud::Ptr(new SLAM::ColorCloud);  // no finite point at all
  }
  // All neighbour lists must be ready before the first point is judged, because the mutual test
  // looks into the lists of other points.
  for (std::size_t i = 0; i < count; ++i) {
    std::vector<float> distances;
    tree.nearestKSearch((*cell)[i], k, neighbours[i], distances);
    // The first entry, the nearest, is taken to be the point itself and stays in front. The rest
    // is sorted by index, not distance, for the binary search below. The size check keeps begin()
    // + 1 valid for an empty list.
    if (neighbours[i].size() > 1) std::sort(neighbours[i].begin() + 1, neighbours[i].end());
  }

  SLAM::ColorCloud::Ptr surface(new SLAM::ColorCloud);
  // The curvature is measured on this filtered copy, while the mutual test uses the cell's full
  // set of points.
  filter::VoxelFilter<PointXYZIRTRGB>(kSurfaceLeaf).Filter(*cell, *surface);
  CloudKdTree<PointXYZIRTRGB> surface_tree;
  surface_tree.setInputCloud(surface);

  const int half = k / 2;
  SLAM::ColorCloud::Ptr kept(new SLAM::ColorCloud);
  kept->reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    // A curvature of NaN makes this comparison false, so a point with too few surface neighbours
    // still gets the mutual test.
    bool keep = c > std::abs(curvature(surface_tree, *surface, (*cell)[i], m));
    if (!keep) {
      int mutual = 0;
      const std::vector<int>& own = neighbours[i];
      // Counts the neighbours that also list point i, and stops once the outcome is settled. With
      // k = 30, half is 15 and a point needs 17 mutual neighbours out of at most 29. For k below 5
      // the count needed exceeds the neighbours available, which leaves the curvature to decide
      // alone.
      for (std::size_t a = 1; a < own.size() && mutual <= half + 1; ++a) {
        const std::vector<int>& theirs = neighbours[own[a]];
        if (theirs.size() < 2) continue;
        const auto at = std::lower_bound(theirs.begin() + 1, theirs.end(), static_cast<int>(i));
        if (at != theirs.end() && *at == static_cast<int>(i)) ++mutual;
      }
      keep = mutual > half + 1;
    }
    if (keep) kept->push_back((*cell)[i]);
  }
  return kept;
}

}  // namespace

int Denoise::VoxelGridSampling_HashCube(const SLAM::ColorCloud::Ptr& cloud, CellGrid& cells,
                                        float ex, float ey, float ez) const {
  const std::clock_t started = std::clock();
  if (!cloud || cloud->size() <= 1) return 0;
  const SLAM::ColorCloud& points = *cloud;
  Eigen::Vector4f minimum = Eigen::Vector4f::Constant(std::numeric_limits<float>::max());
  Eigen::Vector4f maximum = Eigen::Vector4f::Constant(std::numeric_limits<float>::lowest());
  for (const PointXYZIRTRGB& p : points) {
    if (!points.is_dense && !finite(p)) continue;
    minimum = minimum.cwiseMin(p.getVector4fMap());
    maximum = maximum.cwiseMax(p.getVector4fMap());
  }
  std::cout << minimum << std::endl << maximum << std::endl;

  const Eigen::Vector3f origin(std::floor(minimum.x()), std::floor(minimum.y()),
                               std::floor(minimum.z()));
  const Eigen::Vector3f far(std::ceil(maximum.x()), std::ceil(maximum.y()), std::ceil(maximum.z()));
  const Eigen::Vector3f edge(ex, ey, ez);
  std::int64_t size[3];
  for (int axis = 0; axis < 3; ++axis) {
    // The extra cell takes in a point exactly on the upper border. With x from -2.3 to 5 and an
    // edge of 1, the origin is -3 and the size 9, so x = 5 falls into cell 8, the last.
    size[axis] = static_cast<std::int64_t>((far[axis] - origin[axis]) / edge[axis]) + 1;
    if (size[axis] < 1) size[axis] = 1;  // a box without finite points
  }

  cells.total = size[0] * size[1] * size[2];
  // (cell, point), sorted by cell; points that are not finite go to the first cell.
  const auto count = static_cast<std::int64_t>(points.size());
  std::vector<std::pair<std::int64_t, int>> entries(points.size());
#pragma omp parallel for schedule(static)
  for (std::int64_t i = 0; i < count; ++i) {
    const PointXYZIRTRGB& p = points[i];
    std::int64_t coordinate[3] = {0, 0, 0};
    for (int axis = 0; axis < 3; ++axis) {
      const float offset = (p.getVector3fMap()[axis] - origin[axis]) / edge[axis];
      // The coordinate stays 0 on this axis only; the other axes are still computed.
      if (!std::isfinite(offset)) continue;
      // Raising the offset to -1 first keeps a hugely negative float from overflowing the integer
      // conversion; the clamp then moves it to cell 0.
      coordinate[axis] = std::clamp(static_cast<std::int64_t>(std::max(offset, -1.0F)),
                                    std::int64_t{0}, size[axis] - 1);
    }
    // In a grid of 4 by 3 by 2 cells, the coordinate (1, 2, 1) becomes 1 * 12 + 2 * 4 + 1 = 21.
    entries[i] = {coordinate[2] * size[0] * size[1] + coordinate[1] * size[0] + coordinate[0],
                  static_cast<int>(i)};
  }
  // Pairs with equal cells are ordered by point index, which keeps each list in cloud order
  // whatever the number of threads.
  std::sort(entries.begin(), entries.end());

  std::size_t total = 0;
  // After the sort a cell is one unbroken run of entries; each pass takes the run from i up to
  // end.
  for (std::size_t i = 0; i < entries.size();) {
    std::size_t end = i;
    while (end < entries.size() && entries[end].first == entries[i].first) ++end;
    std::vector<int> list;
    list.reserve(end - i);
    for (std::size_t j = i; j < end; ++j) list.push_back(entries[j].second);
    total += list.size();
    // Adds to what the grid already holds, so a caller wanting one cloud's cells passes a fresh
    // grid.
    cells.occupied.emplace_back(entries[i].first, std::move(list));
    i = end;
  }
  std::cout << "sum: " << total << std::endl;
  std::cout << "downsample compute time : " << static_cast<double>(std::clock() - started) / 1e6
            << " s!" << std::endl;
  return 1;
}

bool Denoise::dualAlgorithmVoxel(SLAM::ColorCloud::Ptr& cloud, int k, int m, double c,
                                 double s) const {
  if (!cloud || cloud->size() < kMinimumCloud) return false;
  const double started = omp_get_wtime();
  CellGrid cells;
  const auto edge = static_cast<float>(s);
  VoxelGridSampling_HashCube(cloud, cells, edge, edge, edge);
  if (cells.total <= 1) return false;
  k = std::clamp(k, 1, 100);
  m = std::max(m, 1);

  // Each iteration writes only its own slot, so the threads need no lock and the output order does
  // not depend on which cell finishes first.
  std::vector<SLAM::ColorCloud::Ptr> results(cells.occupied.size());
  const auto cell_count = static_cast<std::int64_t>(cells.occupied.size());
#pragma omp parallel for schedule(dynamic, 1)
  for (std::int64_t index = 0; index < cell_count; ++index) {
    const std::vector<int>& list = cells.occupied[index].second;
    SLAM::ColorCloud::Ptr cell(new SLAM::ColorCloud);
    // A cell with a single point leaves this cloud empty, and that is how lone points vanish from
    // the result.
    if (list.size() > 1) {
      cell->reserve(list.size());
      for (const int i : list) cell->push_back((*cloud)[i]);
    }
    results[index] = cell->size() < kSparseCell ? cell : denoiseCell(cell, k, m, c);
  }

  // The loop above reads the old cloud, so it can be replaced only now. The caller's pointer then
  // refers to a new cloud.
  cloud.reset(new SLAM::ColorCloud);
  cells = CellGrid();
  for (SLAM::ColorCloud::Ptr& result : results) {
    *cloud += *result;
    // Frees each part once it is appended, so that not all parts are held beside the finished
    // cloud.
    result.reset();
  }
  std::cout << "denoise" << std::endl;
  std::cout << omp_get_wtime() - started << " s!" << std::endl;
  std::cout << cloud->size() << std::endl;
  return true;
}

void Denoise::lightDenoise(SLAM::ColorCloud::Ptr& cloud) {
  if (!cloud || cloud->empty()) return;
  Denoise().dualAlgorithmVoxel(cloud, 30, 15, 0.09, 1.0);
  std::cout << "dualAlgorithm complete" << std::endl;
}
