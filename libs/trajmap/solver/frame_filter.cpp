/*
 * Corrects and thins a lidar frame in place. The first frame fixes the ring limit and the
 * corrector's beam table for all later ones. Points are then corrected in parallel, each leaving a
 * mark, and the marked ones are thinned if too many and packed together.
 */
#include "libs/trajmap/solver/frame_filter.h"

#include <algorithm>
#include <iostream>

#include "libs/trajmap/core/even_thinner.h"

namespace SLAM {
namespace {

struct RingLayout {
  int count;
  int limit;  // the rings from here on are not used
};
constexpr RingLayout kSparseRings{64, 54};
constexpr RingLayout kDenseRings{128, 108};

constexpr float kMinRangeMetres = 0.5F;
constexpr float kMaxRangeMetres = 40.0F;
constexpr std::size_t kMinValidPoints = 100;
constexpr std::size_t kMaxPoints = 10'000;

// The thinner is asked only about points still marked, because && stops at a cleared mark. The two
// end points are passed over since the caller keeps them anyway.
void thinMarks(std::vector<std::uint8_t>& keep, std::size_t valid) {
  EvenThinner thinner(valid, kMaxPoints);
  for (std::size_t i = 1; i + 1 < keep.size(); ++i) keep[i] = keep[i] && thinner.keepsNext();
}

void keepMarked(LidarCloud& frame, const std::vector<std::uint8_t>& keep) {
  std::size_t kept = 0;
  for (std::size_t i = 0; i < frame.size(); ++i) {
    // `kept` never runs ahead of `i`, so no point is overwritten before it is read.
    if (keep[i]) frame[kept++] = frame[i];
  }
  frame.resize(kept);
}

}  // namespace

void FrameFilter::pointFilterAndTransIMUFrame(LidarCloud& frame) {
  if (ringLimit_ == 0) fixRingCount(frame);

  // One byte per mark lets threads write neighbouring marks at once; the packed bits of
  // std::vector<bool> would not.
  std::vector<std::uint8_t> keep(frame.size());
  std::size_t valid = 0;
#pragma omp parallel for reduction(+ : valid)
  for (std::size_t i = 0; i < frame.size(); ++i) {
    keep[i] = correct(frame[i]);
    valid += keep[i];
  }

  // This follows the loop, which still needs the measured coordinates, and precedes the early
  // return, so both paths leave the end points at zero.
  frame.front().getVector3fMap().setZero();
  frame.back().getVector3fMap().setZero();
  if (valid < kMinValidPoints) return;
  if (valid > kMaxPoints) thinMarks(keep, valid);
  keep.front() = keep.back() = true;
  keepMarked(frame, keep);
}

void FrameFilter::fixRingCount(const LidarCloud& frame) {
  const int largest = std::ranges::max_element(frame, {}, &PointXYZIRT::ring)->ring;
  const RingLayout rings = largest <= kSparseRings.count ? kSparseRings : kDenseRings;
  std::cout << "USE RING NUM: " << rings.count << std::endl;
  corrector_.UpdataLidarIntrinsicParam(rings.count);
  ringLimit_ = rings.limit;
}

bool FrameFilter::correct(PointXYZIRT& point) const {
  const float squaredRange = point.getVector3fMap().squaredNorm();
  return point.ring < ringLimit_ && squaredRange >= kMinRangeMetres * kMinRangeMetres &&
         squaredRange <= kMaxRangeMetres * kMaxRangeMetres &&
         corrector_.transformSinglePoint(point);
}

}  // namespace SLAM
