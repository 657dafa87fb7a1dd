#pragma once

#include <chrono>

#include "framework/util/thread.h"

namespace qz::nav {

// The pause between two passes of the link and recorder tasks. Their periods are counts of passes.
inline constexpr std::chrono::milliseconds kTick{20};
inline constexpr int kTicksPerSecond = 50;

// Lets every n-th of a series through.
class Divider {
 public:
  // With `n` below 2, every one.
  bool due(std::int64_t n) {
    if (++count_ < n) return false;
    count_ = 0;
    return true;
  }

 private:
  std::int64_t count_ = 0;
};

// A task that runs `pass` and pauses, until the result is destroyed.
[[nodiscard]] inline std::jthread start_ticking(std::string name, std::chrono::milliseconds pause,
                                                std::function<void()> pass) {
  return start_thread(std::move(name), [pause, pass = std::move(pass)](std::stop_token stop) {
    do {
      pass();
    } while (sleep_unless_stopped(stop, pause));
  });
}

}  // namespace qz::nav
