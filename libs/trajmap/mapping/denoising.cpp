/*
 * Evens out a cloud by thinning it on a grid, smoothing it and thinning it again. The bounds come
 * first, since both grids start from them. The first thinning also moves the points close to zero,
 * the smoother and the second thinning work in that shifted frame, and the last loop moves the
 * result back. The bounds therefore have to be shifted by the same centre as the points.
 */
#include "libs/trajmap/mapping/denoising.h"

#include <omp.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <tuple>

#include "libs/trajmap/mapping/shape_preserving_filter.h"

namespace {

// A cell by its coordinates, compared z first, then y, then x, so that distinct cells never
// compare equal however far a point lies outside the bounds.
struct CellRecord {
  std::int64_t z;
  std::int64_t y;
  std::int64_t x;
  std::int64_t point;

  bool sameCell(const CellRecord& other) const {
    return z == other.z && y == other.y && x == other.x;
  }
  // The point index takes no part, so points of one cell are equivalent and the sort may leave
  // them in any order. Which of them comes first, and so represents the cell, is not fixed.
  bool operator<(const CellRecord& other) const {
    return std::tie(z, y, x) < std::tie(other.z, other.y, other.x);
  }
};

std::int64_t cellCoordinate(float value, double low, float edge) {
  // Rounding down, unlike a plain cast, keeps the cells just below the bound apart from cell 0:
  // with low 0 and edge 1, -0.5 goes to cell -1 and 0.5 to cell 0.
  return static_cast<std::int64_t>(std::floor((static_cast<double>(value) - low) / edge));
}

PointXYZIRTRGB shifted(const PointXYZIRTRGB& point, const Eigen::Vector3d& origin) {
  // Starts from a full copy, so that colour and the other fields survive. The differences are
  // taken in double and rounded to float once.
  PointXYZIRTRGB moved = point;
  moved.x = static_cast<float>(point.x - origin.x());
  moved.y = static_cast<float>(point.y - origin.y());
  moved.z = static_cast<float>(point.z - origin.z());
  return moved;
}

}  // namespace

Denoising::Denoising(double radius, double cell) : radius_(radius), cell_(cell) {}

bool Denoising::applyVoxelFiltering_(const SLAM::ColorCloud& cloud,
                                     const std::vector<Eigen::Vector3d>& bounds,
                                     const Eigen::Vector3d& origin, SLAM::ColorCloud& output,
                                     float ex, float ey, float ez) {
  if (cloud.empty()) return false;
  // Only the lower corner is used; points beyond either corner still get a cell of their own.
  const Eigen::Vector3d& low = bounds.front();
  const auto count = static_cast<std::int64_t>(cloud.size());
  std::vector<CellRecord> records(cloud.size());
#pragma omp parallel for schedule(static)
  for (std::int64_t i = 0; i < count; ++i) {
    const PointXYZIRTRGB& p = cloud[i];
    records[i] = {cellCoordinate(p.z, low.z(), ez), cellCoordinate(p.y, low.y(), ey),
                  cellCoordinate(p.x, low.x(), ex), i};
  }
  std::sort(records.begin(), records.end());

  output.points.reserve(output.size() + cloud.size());
  // The first record has no predecessor to compare with, so it is written here and the loop starts
  // at 1.
  output.points.push_back(shifted(cloud[records.front().point], origin));
  const int workers = omp_get_max_threads();
  // Each thread collects into its own list. The static schedule gives the threads consecutive
  // ranges, so joining the lists by thread number keeps the cells in ascending order; a dynamic
  // schedule would lose it.
  std::vector<std::vector<PointXYZIRTRGB>> found(workers);
#pragma omp parallel for schedule(static)
  for (std::int64_t i = 1; i < count; ++i) {
    // The comparison may reach into the range of the previous thread. That is harmless, as the
    // records are only read here, and it prevents a cell split between two threads from appearing
    // twice.
    if (records[i].sameCell(records[i - 1])) continue;
    found[omp_get_thread_num()].push_back(shifted(cloud[records[i].point], origin));
  }
  for (const auto& list : found)
    output.points.insert(output.points.end(), list.begin(), list.end());
  // The points were added to the vector directly, which does not update the cloud's dimensions.
  output.width = static_cast<std::uint32_t>(output.size());
  output.height = 1;
  return !output.empty();
}

void Denoising::applyFiltering(SLAM::ColorCloud::Ptr input, SLAM::ColorCloud::Ptr output) const {
  if (!input || !output || input->empty()) return;
  const SLAM::ColorCloud& cloud = *input;
  const auto count = static_cast<std::int64_t>(cloud.size());
  Eigen::Vector4f minimum = Eigen::Vector4f::Constant(std::numeric_limits<float>::max());
  Eigen::Vector4f maximum = Eigen::Vector4f::Constant(std::numeric_limits<float>::lowest());
#pragma omp parallel
  {
    // Each thread gathers its own extremes and merges them once under the lock, instead of locking
    // for every point.
    Eigen::Vector4f own_min = Eigen::Vector4f::Constant(std::numeric_limits<float>::max());
    Eigen::Vector4f own_max = Eigen::Vector4f::Constant(std::numeric_limits<float>::lowest());
#pragma omp for schedule(static)
    for (std::int64_t i = 0; i < count; ++i) {
      own_min = own_min.cwiseMin(cloud[i].getVector4fMap());
      own_max = own_max.cwiseMax(cloud[i].getVector4fMap());
    }
#pragma omp critical
    {
      minimum = minimum.cwiseMin(own_min);
      maximum = maximum.cwiseMax(own_max);
    }
  }
  const Eigen::Vector3d low = minimum.head<3>().cast<double>();
  const Eigen::Vector3d high = maximum.head<3>().cast<double>();
  // This is the middle of the storage order, not of the space. Any point of the cloud would do,
  // since the same one is added back at the end.
  const PointXYZIRTRGB& middle = cloud[cloud.size() / 2];
  const Eigen::Vector3d centre(middle.x, middle.y, middle.z);

  SLAM::ColorCloud::Ptr thinned(new SLAM::ColorCloud);
  const auto edge = static_cast<float>(cell_);
  applyVoxelFiltering_(cloud, {low, high}, centre, *thinned, edge, edge, edge);

  const Eigen::Vector3f relative_low = (low - centre).cast<float>();
  const Eigen::Vector3f relative_high = (high - centre).cast<float>();
  SLAM::ColorCloud::Ptr smoothed(new SLAM::ColorCloud);
  ShapePreservingFilter<PointXYZIRTRGB> smoother(radius_);
  smoother.setInputCloud(thinned);
  smoother.setBounds(relative_low, relative_high);
  smoother.filter(*smoothed);

  // With a cell of 0.02 the second grid has edges of 0.025, so points that smoothing brought close
  // together can merge.
  const auto wider = static_cast<float>(cell_ + 0.005);
  applyVoxelFiltering_(*smoothed, {relative_low.cast<double>(), relative_high.cast<double>()},
                       Eigen::Vector3d::Zero(), *output, wider, wider, wider);
  const auto total = static_cast<std::int64_t>(output->size());
#pragma omp parallel for schedule(static)
  // Moves everything in the output, not just the points added above, which is why the output has
  // to arrive empty.
  for (std::int64_t i = 0; i < total; ++i) {
    PointXYZIRTRGB& p = (*output)[i];
    p.x = static_cast<float>(p.x + centre.x());
    p.y = static_cast<float>(p.y + centre.y());
    p.z = static_cast<float>(p.z + centre.z());
  }
}
