#pragma once

#include <condition_variable>
#include <mutex>

#include "messages/factory_test.h"
#include "messages/project.h"
#include "messages/time.h"
#include "services/qz_nav/mcu/device_config.h"
#include "services/qz_nav/mcu/mcu_cmd_link.h"
#include "services/qz_nav/mcu/mcu_health.h"
#include "services/qz_nav/mcu/mcu_log.h"
#include "services/qz_nav/mcu/project_control.h"
#include "services/qz_nav/mcu/time_diff.h"

namespace qz::nav {

struct McuSettings {
  std::uint32_t leap_seconds = kDefaultLeapSeconds;
  mcu_imu_cfg imu;
};

// The service's side of the command link: heartbeat, configuration, the system clock and project
// control. Thread-safe; the link layer's thread never waits for it.
class McuService {
 public:
  explicit McuService(NavState& state);

  void mcu_cmd_cfg_load(const McuSettings& settings);

  // One tick: opens the link if need be, handles what has arrived, then steps every machine.
  void mcu_cmd_link_task(const MccInstance& instance);

  // Bus events.
  void mcu_msg_project_start_handler(const project_start_info& start);
  void mcu_msg_project_stop_handler();
  void mcu_msg_power_shutdown_handler();
  // Whether time.diff is open.
  bool mcu_time_diff_open() const;
  void mcu_msg_config_handler(const MCU_CONFIG_STRUCT& config);
  void mcu_req_cfg_ack_handler(const std::uint8_t& refusal);
  void mcu_msg_special_function_handler(const FT_CMD_STRUCT& command);
  void mcu_cmd_link_device_reset_send();

  // Gives the app's time to the microcontroller, waits up to 500 ms for it, and sets the clock.
  HostTimeResult mcu_cmd_host_utc_time_set_detail(const CalendarTime& utc);

  McuStatus status() const;

  // Whether the clock has been set from the microcontroller.
  bool mcu_cmd_point_time_hold() const { return point_time_hold_; }

 private:
  McuSender sender();
  void handle_result(MCU_LINK_CMD command, std::uint32_t result);
  void handle_message(MCU_LINK_CMD command, ByteView payload);
  void handle_heart_beat(const mcu_heart_beat& beat);
  void mcu_cmd_point_time_handler(const mcu_point_time& point);
  void mcu_cmd_link_rmc_handler(std::string_view sentence);

  NavState& state_;
  std::atomic<bool> point_time_hold_ = false;

  mutable std::mutex mutex_;
  McuCmdLink link_;
  McuHealth health_;
  DeviceConfig config_;
  ProjectControl project_;
  TimeDiffRecorder time_diff_;
  McuLog log_;
  bool factory_mode_ = false;
  bool clock_taken_from_rmc_ = false;
  unsigned rmc_count_ = 0;
  std::optional<std::uint32_t> host_time_result_;
  std::condition_variable host_time_answered_;
};

}  // namespace qz::nav
