#pragma once

// When the clock-sync tool asks the microcontroller for the time, and when it tries to wake it.
// Driven once per round of the link thread; it neither sleeps nor sends.

#include <cstdint>

namespace qz::tsync {

inline constexpr int kRoundMs = 20;

// What one round has to do, in this order.
struct RoundActions {
  bool request = false;
  bool set_leds = false;          // after the request
  bool reset_and_cancel = false;  // after the request
};

class RequestSchedule {
 public:
  // A request in the first round, then one every 50 rounds (about a second). The serial wake-up
  // follows the sixth request, the LED pattern the eleventh, each once.
  RoundActions next_round();

  std::uint32_t requests() const { return requests_; }

 private:
  static constexpr std::uint32_t kRoundsPerRequest = 50;
  static constexpr std::uint32_t kRequestsBeforeReset = 5;
  static constexpr std::uint32_t kRequestsBeforeLeds = 10;

  std::uint32_t rounds_ = kRoundsPerRequest;
  std::uint32_t requests_ = 0;
};

}  // namespace qz::tsync
