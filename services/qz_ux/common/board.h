#pragma once

#include <chrono>
#include <cstdint>
#include <ctime>

#include "framework/hal/led/led.h"
#include "framework/util/clock.h"
#include "framework/util/process.h"

namespace qz::ux {

// The clocks and the status light, which a test replaces.
class Board {
 public:
  virtual ~Board() = default;

  virtual std::chrono::milliseconds monotonic_time() const {
    return std::chrono::milliseconds(get_local_time_ms());
  }
  virtual std::int64_t unix_time() const { return std::time(nullptr); }
  virtual void show(LedStatus status) { led_lp5569_set_status(status); }
};

inline void flush_file_systems() { run_program({"sync"}); }

}  // namespace qz::ux
