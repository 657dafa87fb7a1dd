/*
 * Times stretches of code on the steady clock, which changes to the system time do not disturb.
 */
#pragma once

#include <chrono>

namespace odom_filter {

inline constexpr double kMsPerSecond = 1000.0;

// Measures from its construction or its last lap.
class Stopwatch {
 public:
  double elapsedMs() const { return secondsUntil(Clock::now()) * kMsPerSecond; }

  // In seconds.
  double lap() {
    // One reading both ends this lap and starts the next, so consecutive laps add up without gaps.
    const Clock::time_point now = Clock::now();
    const double seconds = secondsUntil(now);
    start_ = now;
    return seconds;
  }
  double lapMs() { return lap() * kMsPerSecond; }

 private:
  using Clock = std::chrono::steady_clock;

  double secondsUntil(Clock::time_point end) const {
    return std::chrono::duration<double>(end - start_).count();
  }

  Clock::time_point start_ = Clock::now();
};

}  // namespace odom_filter
