#pragma once

#include <chrono>

#include "framework/util/thread.h"

namespace qz::nav {

// The pause between two passes of the link and recorder tasks. Their periods are counts of passes.
inline constexpr std::chrono::milliseconds kTick{20};
inline constexpr int kTicksPerSecond = 50;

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
