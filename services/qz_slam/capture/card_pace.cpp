#include "services/qz_slam/capture/card_pace.h"

#include <algorithm>

namespace qz::laser {

void CardPace::synced(std::size_t bytes, Duration took) {
  if (bytes == 0) return;
  seconds_per_byte_[next_] =
      std::chrono::duration<double>(took).count() / static_cast<double>(bytes);
  next_ = (next_ + 1) % kSteps;
}

CardPace::Duration CardPace::expected(std::size_t bytes) const {
  const double slowest = *std::ranges::max_element(seconds_per_byte_);
  return std::chrono::duration_cast<Duration>(
      std::chrono::duration<double>(slowest * static_cast<double>(bytes)));
}

}  // namespace qz::laser
