#pragma once

#include <atomic>
#include <filesystem>
#include <mutex>

#include "framework/util/unique_fd.h"
#include "services/qz_power/battery/battery_state.h"

namespace qz {

// The serial line to the battery pack or module: polls it, publishes its state, and flashes the
// module after three clicks of its key. Its threads run as long as the process, and so must it.
class BatteryLink {
 public:
  BatteryLink();

  // Opens the line and starts the threads; false (logged) on failure.
  bool large_battery_init(const std::filesystem::path& node);

  // Asks the pack to remove the power. Thread-safe.
  bool large_battery_uart_send_shutdown_command();

  const BatteryState& state() const { return state_; }

 private:
  bool large_battery_uart_init(const std::filesystem::path& node);
  [[noreturn]] void large_battery_rw_thread();
  [[noreturn]] void large_battery_log_thread();
  bool send(ByteView bytes);
  void poll();
  void large_battery_uart_recv();

  void count_click();
  bool em_upgrade_start();
  bool confirm_upgrade(const EmVersion& target);

  UniqueFd line_;
  BatteryState state_;
  std::atomic<bool> upgrading_ = false;

  // Held for a round by the link thread, and throughout by an upgrade. Guards the next two.
  std::mutex line_mutex_;
  BatteryFrameParser parser_;
  int clicks_ = 0;
};

}  // namespace qz
