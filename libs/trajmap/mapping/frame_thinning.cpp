/*
 * Picks subsets of a frame's points and prepares frames for the map. The thinning functions first
 * build an ascending list of indices and then copy those points with the cloud's metadata, so the
 * order of the points is preserved. Random picks use one of two methods, depending on the share of
 * points wanted.
 */
#include "libs/trajmap/mapping/frame_thinning.h"

#include <random>
#include <vector>

#include "libs/trajmap/core/cloud_tools.h"
#include "libs/trajmap/core/even_thinner.h"

namespace mapping {
namespace {

using SLAM::ColorCloud;
using Indices = std::vector<std::uint32_t>;

class RandomIndex {
 public:
  // The distribution includes both ends, so the size must be at least 1.
  explicit RandomIndex(std::size_t size) : range_(0, size - 1) {}
  std::uint32_t operator()() { return range_(generator_); }

 private:
  std::mt19937 generator_{std::random_device()()};
  std::uniform_int_distribution<std::uint32_t> range_;
};

// Takes one bit for each point of the cloud, which may be a whole chunk.
Indices drawFew(std::size_t size, std::size_t count) {
  RandomIndex draw(size);
  std::vector<bool> drawn(size);
  // Draws until enough different indices are marked, so the count must not exceed the size or the
  // loop would not end. The caller uses it for less than a third of the points, which keeps
  // repeated draws rare.
  for (std::size_t distinct = 0; distinct < count;) {
    const std::uint32_t index = draw();
    // Has to come before the mark is set, so that only a new index counts.
    distinct += !drawn[index];
    drawn[index] = true;
  }
  Indices indices;
  indices.reserve(count);
  for (std::uint32_t index = 0; index < size; ++index) {
    if (drawn[index]) indices.push_back(index);
  }
  return indices;
}

// Selection sampling: each index in turn is kept with the chance that the picks still due need, so
// the points are read in order and none is moved.
Indices drawMany(std::size_t size, std::size_t count) {
  std::mt19937 generator{std::random_device()()};
  std::uniform_real_distribution<double> unit(0, 1);
  Indices indices;
  indices.reserve(count);
  for (std::uint32_t index = 0; index < size && indices.size() < count; ++index) {
    // For 2 of 4 points the first is kept with chance 2/4, the second then with 1/3 if the first
    // was kept, otherwise 2/3. Once as many points remain as are due, each is kept, so the count
    // comes out exact.
    if (unit(generator) * static_cast<double>(size - index) <
        static_cast<double>(count - indices.size())) {
      indices.push_back(index);
    }
  }
  return indices;
}

ColorCloud select(const ColorCloud& cloud, const Indices& indices) {
  ColorCloud selection;
  selection.header = cloud.header;
  selection.is_dense = cloud.is_dense;
  selection.sensor_origin_ = cloud.sensor_origin_;
  selection.sensor_orientation_ = cloud.sensor_orientation_;
  selection.reserve(indices.size());
  for (const std::uint32_t index : indices) selection.push_back(cloud[index]);
  return selection;
}

}  // namespace

ColorCloud thinEvenly(const ColorCloud& frame, std::size_t count) {
  SLAM::EvenThinner thinner(frame.size(), count);
  Indices kept;
  // Writing index + 1 on the left avoids size() - 1, which would wrap around for an empty frame.
  for (std::uint32_t index = 1; index + 1 < frame.size(); ++index) {
    if (thinner.keepsNext()) kept.push_back(index);
  }
  return select(frame, kept);
}

ColorCloud subsampleCloudRandomly(const ColorCloud& cloud, std::size_t count) {
  if (count == 0) return {};
  if (count >= cloud.size()) return cloud;
  // Of 9000 points, 2000 are drawn by marking and 3000 by selection sampling. The checks above
  // guarantee that the count lies between 1 and size - 1.
  return select(cloud, (count < cloud.size() / 3 ? drawFew : drawMany)(cloud.size(), count));
}

ColorCloud placeInMap(const ColorCloud& frame, const SLAM::Rigid3<double>& pose) {
  // Such a frame has nothing between its ends, and an empty one would make the iterators below
  // invalid.
  if (frame.size() <= 2) return {};
  ColorCloud inner;
  inner.assign(frame.begin() + 1, frame.end() - 1);
  // Scales the range so that 255 becomes 65535.
  for (PointXYZIRTRGB& point : inner) point.intensity = point.intensity / 255 * 65535;
  return cloudTools::pointCloudTransfrom(std::move(inner), pose);
}

}  // namespace mapping
