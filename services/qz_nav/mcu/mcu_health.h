#pragma once

#include "services/qz_nav/mcu/mcu_protocol.h"
#include "services/qz_nav/state/nav_state.h"

namespace qz::nav {

// The earliest time that the clock can truly show: 2013-12-31 16:00:00 UTC.
inline constexpr std::int64_t kEarliestValidUnixTime = 1388505600;

// For the status record.
struct McuStatus {
  bool online = true;
  bool imu_init_ok = true;
  bool imu_over_range = false;
  bool imu_data_quality_hint = false;
  std::int8_t imu_temperature_c = INT8_MIN;
  std::array<std::uint8_t, 4> version{};
};

// Keeps the heartbeat, and decides from its answers when the microcontroller is ready and when a
// real time exists. Owns NavState::mcu_ready, and publishes MSG_ID_MCU_READY.
class McuHealth {
 public:
  McuHealth(NavState& state, McuSender send) : state_(state), send_(std::move(send)) {}

  // One tick.
  void mcu_cmd_link_heart_beat_handler();

  void mcu_cmd_link_heart_beat_set(const mcu_heart_beat& beat);
  void mcu_cmd_time_source_status_handler(const mcu_time_source_status& source);

  // Without a GNSS board a plausible system clock counts as real time. Whether there is real time.
  bool mcu_cmd_without_gnss_holdover_ready_refresh();

  // The app's time has been set on a device without a GNSS board.
  void mcu_cmd_host_utc_time_ready_refresh();

  // Whether the last answer says that the microcontroller could change over to GNSS time.
  bool offers_real_time() const;

  bool real_time_ready() const { return real_time_ready_; }
  const McuStatus& status() const { return status_; }

 private:
  bool imu_initialised() const;
  void refresh_ready();
  void update_imu_flags();

  NavState& state_;
  const McuSender send_;
  McuStatus status_;
  mcu_heart_beat last_;
  int ticks_ = 0;
  int unanswered_ = 0;
  bool real_time_ready_ = false;
  bool holdover_announced_ = false;
};

}  // namespace qz::nav
