#pragma once

// The three-colour status light on the LP5569 driver. Both functions are thread-safe.

#include <cstdint>

namespace qz {

enum class LedStatus : std::uint8_t {
  kIdle = 0,
  kInit = 1,
  kReady = 2,
  kWork = 3,
  kError = 4,
  kUpdate = 5,
  kWorkInit = 6,
  kWorkError = 7,
  kSave = 8,
  kUpload = 9,
};

// Starts the thread that drives the light, once. 0, or -1 when it cannot be created.
int led_lp5569_init();

// 0, or -1 for a value without a pattern. Setting the current status again changes nothing.
int led_lp5569_set_status(LedStatus status);

}  // namespace qz
