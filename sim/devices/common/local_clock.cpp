#include "sim/devices/common/local_clock.h"

#include "framework/util/clock.h"
#include "sim/devices/common/world_clock.h"

namespace sim {

std::chrono::nanoseconds LocalClock::at(double utc) {
  constexpr std::chrono::microseconds kUndisturbed{50};
  const double drift = world_.number("clock_ppm") * 1e-6 * (utc - world_.number("clock_since"));
  while (true) {
    const std::chrono::nanoseconds raw = qz::raw_monotonic_time();
    const std::chrono::duration<double> ahead(utc - utc_now() + drift);
    // The two clocks must be read without a task switch between them.
    if (qz::raw_monotonic_time() - raw < kUndisturbed) {
      return raw + duration_cast<std::chrono::nanoseconds>(ahead);
    }
  }
}

}  // namespace sim
