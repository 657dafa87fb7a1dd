#pragma once

#include <chrono>
#include <optional>

#include "framework/util/guarded.h"
#include "services/qz_ux/machine/state_machine.h"

namespace qz::ux {

// One moment at which something is to be done. Thread-safe.
class Timer {
 public:
  explicit Timer(const Board& board) : board_(board) {}

  void set(std::chrono::milliseconds delay) { due_.set(board_.monotonic_time() + delay); }

  // False when it was not set.
  bool cancel() { return due_.exchange(std::nullopt).has_value(); }

  // Whole seconds; 0 when due, -1 when not set.
  std::int32_t seconds_left() const;

  // True once, when the time has come.
  bool expire();

 private:
  const Board& board_;
  Guarded<std::optional<std::chrono::milliseconds>> due_;
};

// Reboot, power-off, and what is asked for now but done later. The main thread runs the two
// monitors every tick; any thread may ask.
class SystemActions {
 public:
  SystemActions(DeviceState& device, const Board& board, StateMachine& machine, Md5Queue& digests)
      : device_(device),
        machine_(machine),
        digests_(digests),
        shutdown_(board),
        project_stop_(board),
        wifi_restart_(board) {}

  // kErrFailed while a project runs.
  Result ux_req_sys_reboot(std::chrono::microseconds delay = std::chrono::seconds(1));
  void ux_req_sys_shutdown();
  void ux_wifi_restart_delay_ms(std::chrono::milliseconds delay);

  // The factory test's timers. kErrBadArgument unless the seconds are above 0.
  Result ux_delay_shutdown_set(std::int32_t seconds);
  std::int32_t ux_delay_shutdown_get() const { return shutdown_.seconds_left(); }
  void ux_delay_shutdown_cancel();

  // kErrFailed unless a project is capturing.
  Result ux_delay_prj_stop_set(std::int32_t seconds);
  std::int32_t ux_delay_prj_stop_get() const { return project_stop_.seconds_left(); }
  void ux_delay_prj_stop_cancel();
  void on_capture_closed();

  void user_action_monitor();
  void ft_action_monitor();

 private:
  DeviceState& device_;
  StateMachine& machine_;
  Md5Queue& digests_;
  Timer shutdown_;
  Timer project_stop_;
  Timer wifi_restart_;
  std::atomic<std::chrono::microseconds> reboot_delay_{};
  unsigned reboot_ticks_ = 0;
};

}  // namespace qz::ux
