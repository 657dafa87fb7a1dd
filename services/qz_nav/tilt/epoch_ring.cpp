/*
 * Keeps epochs in a circular buffer whose front match() moves past those too old for the sample.
 */
#include "services/qz_nav/tilt/epoch_ring.h"

namespace qz::nav {
namespace {

constexpr double kMatchWindowS = 0.1;

}  // namespace

void EpochRing::add(const IMU_GNSS_DATA_STRUCT& epoch) {
  const std::lock_guard lock(mutex_);
  // When the ring is full this cell is the oldest: with 100 cells and first_ at 5, cell 5 is
  // overwritten and first_ moves to 6.
  cells_[(first_ + count_) % cells_.size()] = epoch;
  if (count_ < cells_.size()) {
    ++count_;
  } else {
    first_ = (first_ + 1) % cells_.size();
  }
}

void EpochRing::clean() {
  const std::lock_guard lock(mutex_);
  first_ = count_ = 0;
}

Result EpochRing::match(std::int32_t week, IMU_GNSS_DATA_STRUCT& out, double seconds) {
  // The week product is taken in 32 bits, as the recorded times are.
  const double target = static_cast<std::uint32_t>(week) * 604800u + seconds;
  const std::lock_guard lock(mutex_);
  while (count_ > 0) {
    const IMU_GNSS_DATA_STRUCT& oldest = cells_[first_];
    const double epoch = oldest.week * 604800u + oldest.second_of_week;
    if (target <= epoch) return kOk;
    if (target - epoch <= kMatchWindowS) {
      // The epoch stays for later samples: at 100.25 s, 100.0 is dropped and 100.2 copied, and at
      // 100.27 s it is copied again.
      out = oldest;
      return kOk;
    }
    first_ = (first_ + 1) % cells_.size();
    --count_;
  }
  return kErrFailed;
}

}  // namespace qz::nav
