#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <stop_token>

namespace qz {

// For boards with a super-capacitor: reacts to the loss of the external power. The service does
// not start it.
class PowerDownWatch {
 public:
  // `shut_down_now` is called when the capacitor cannot bridge any time.
  explicit PowerDownWatch(std::function<void()> shut_down_now)
      : shut_down_now_(std::move(shut_down_now)) {}

  // Watches the line "Power_Detect". A stop request is seen at the next edge.
  void thread_power_down_detect(const std::stop_token& stop);

  // These three are thread-safe.
  void power_change_handle(bool lost);
  void set_capacitor_voltage(int millivolts);
  int countdown_seconds() const;

 private:
  void on_stable_level(bool lost);

  const std::function<void()> shut_down_now_;

  mutable std::mutex mutex_;
  int capacitor_mv_ = 0;
  bool lost_ = false;
  int countdown_seconds_ = 0;

  // The watching thread's own. A return of the power is only noted.
  bool seen_lost_ = false;
  std::optional<std::uint64_t> restored_at_ms_;
};

void publish_msg_power_down(std::uint8_t lost);
void publish_msg_battery_low(std::uint8_t low);

}  // namespace qz
