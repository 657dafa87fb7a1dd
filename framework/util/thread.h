#pragma once

#include <array>
#include <chrono>
#include <functional>
#include <span>
#include <stop_token>
#include <string>
#include <string_view>
#include <thread>

#include "framework/util/result.h"

namespace qz {

inline constexpr std::array kAllCores = {0, 1, 2, 3, 4, 5, 6, 7};

// Restricts the calling thread, and those it starts later, to these cores. A refusal is logged as
// a warning and gives kErrFailed.
Result osal_bind_cores(std::span<const int> cores = kAllCores);

// Names the calling thread for top and gdb; the first 15 characters count.
void set_thread_name(std::string_view name);

// Asks for a real-time priority for the calling thread. The first refusal is logged as a warning.
void set_thread_priority(int priority);

// A named thread that is asked to stop, and joined, when the result is destroyed.
[[nodiscard]] std::jthread start_thread(std::string name,
                                        std::function<void(std::stop_token)> body);

// A named thread on its own. False (logged) when the system has no thread left.
bool start_detached_thread(std::string name, std::function<void()> body);

// Sleeps, but no longer than until the stop request; false once there is one:
//   while (sleep_unless_stopped(stop, 20ms)) tick();
bool sleep_unless_stopped(const std::stop_token& stop, std::chrono::nanoseconds duration);

// Asks `done` every 20 ms until it holds or the time is up; false when the time ran out.
bool poll_until(const std::function<bool()>& done, std::chrono::nanoseconds limit);

}  // namespace qz
