/*
 * Keeps the seconds per byte of the last eight steps in a ring and scales the slowest of them to a
 * given size.
 */
#include "services/qz_slam/capture/write_pace.h"

#include <algorithm>

namespace qz::laser {

void WritePace::wrote(std::size_t bytes, Duration took) {
  // Zero bytes give no pace: the division would store NaN or infinity.
  if (bytes == 0) return;
  seconds_per_byte_[next_] =
      std::chrono::duration<double>(took).count() / static_cast<double>(bytes);
  next_ = (next_ + 1) % kSteps;
}

WritePace::Duration WritePace::expected(std::size_t bytes) const {
  const double slowest = *std::ranges::max_element(seconds_per_byte_);
  return std::chrono::duration_cast<Duration>(
      std::chrono::duration<double>(slowest * static_cast<double>(bytes)));
}

}  // namespace qz::laser
