#pragma once

#include <array>
#include <chrono>
#include <cstddef>

namespace qz::laser {

// How fast the last steps of writing went, and so how long the next one may take. Only the
// decision: the recorder times the steps. One thread.
class WritePace {
 public:
  using Duration = std::chrono::steady_clock::duration;

  // A step of `bytes` took that long.
  void wrote(std::size_t bytes, Duration took);

  // At the pace of the slowest of the last steps; zero before the first.
  Duration expected(std::size_t bytes) const;

 private:
  static constexpr std::size_t kSteps = 8;
  std::array<double, kSteps> seconds_per_byte_{};
  std::size_t next_ = 0;
};

}  // namespace qz::laser
