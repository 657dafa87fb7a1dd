#pragma once

#include "services/qz_nav/mcu/mcu_protocol.h"
#include "services/qz_nav/state/nav_state.h"

namespace qz::nav {

// Brings the microcontroller into its configured state, one request at a time, and begins again
// whenever one goes unanswered for a second. Once done it stays done.
class DeviceConfig {
 public:
  DeviceConfig(const NavState& state, McuSender send) : state_(state), send_(std::move(send)) {}

  void set_imu_config(mcu_imu_cfg config) { imu_ = std::move(config); }

  void mcu_cmd_link_device_config_status_handler(bool mcu_online);

  // An answer that is no refusal. Only the awaited one counts.
  void mcu_cmd_link_device_config_status_change(MCU_LINK_CMD answered);

  bool done() const { return phase_ == Phase::kDone; }

 private:
  enum class Phase { kWaitOnline, kSend, kWaitAnswer, kSendFailed, kDone };

  void send_request();
  Bytes payload_of(MCU_LINK_CMD request) const;

  const NavState& state_;
  const McuSender send_;
  mcu_imu_cfg imu_;
  Phase phase_ = Phase::kWaitOnline;
  std::size_t step_ = 0;
  int waited_ticks_ = 0;
};

}  // namespace qz::nav
