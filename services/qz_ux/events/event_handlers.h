#pragma once

#include <vector>

#include "framework/app/app.h"
#include "messages/factory_test.h"
#include "messages/web.h"
#include "services/qz_ux/app_link/status_sender.h"
#include "services/qz_ux/core/core.h"

namespace qz::ux {

// Everything that the service hears on the bus. Belongs to the message thread.
class EventHandlers {
 public:
  EventHandlers(Core& core, StatusSender& app) : core_(core), app_(app) {}

  // The rows refer to this object.
  std::vector<event_handler> table();

 private:
  using Message = qz_platform_sal_message;

  event_handler ready(std::int32_t event_id, ReadyFlag flag, const char* log_text = nullptr);
  // A payload that is too short for the record is dropped.
  template <typename Record>
  event_handler on(std::int32_t event_id, void (EventHandlers::*handler)(const Record&));
  // And here one that is too long as well.
  template <typename Record>
  event_handler on_exactly(std::int32_t event_id, void (EventHandlers::*handler)(const Record&));
  template <typename Record>
  void take_status(ErrorSource source, const Record& record);

  void ux_process_board_cfg_done(const Message& message);
  void ux_process_board_param_req(const Message& message);
  void ux_process_mcu_config(const Message& message);
  void ux_process_pps_info(const SYNC_PPS_INFO_STRUCT& reference);
  void ux_process_nmea(const Message& message);
  void ux_process_nav_notify(const NAV_NOTIFY_STRUCT& record);
  void ux_process_rtk_env_status(const std::int8_t& status);
  void ux_process_host_utc_time_set_ack(const HOST_UTC_TIME_ACK_STRUCT& answer);

  void ux_process_pwr_notify(const PWR_NOTIFY_STRUCT& record);
  void ux_process_pwr_bat_low(const std::uint8_t& low);
  void ux_process_powerdown(const std::uint8_t& lost);
  void ux_process_pwr_shutdown(const Message& message);
  void ux_process_key_cmd(const PowerKey& key);
  void ux_process_bat_switch(const BatterySwapReady& what);

  void ux_process_laser_notify(const LSLAM_NOTIFY_STRUCT& record);
  void ux_process_laser_status(const std::int32_t& status);
  void ux_process_laser_link(const LASER_LINK_EVENT_STRUCT& event);
  void ux_process_pcap_rate(const PCAP_RATE_EVENT_STRUCT& event);
  void ux_process_point_info(const slam_point_info_ack& answer);
  void ux_process_camera_notify(const VSLAM_NOTIFY_STRUCT& record);
  void ux_process_motor_notify(const MOTOR_NOTIFY_STRUCT& record);
  void ux_process_md5_info(const MD5_INFO_STRUCT& file);
  void ux_process_dvn_info(const DVN_INFO_STRUCT& report);

  void ux_process_upload_project_status(const UPLOAD_PROJECT_STATUS_STRUCT& status);
  void ux_process_net_status(const std::uint8_t& status);
  void ux_process_app_monitor(const Message& message);
  void ux_process_ft_set(const FT_CMD_STRUCT& command);
  void answer_web_cmd(const WEB_CMD_STRUCT& command);
  void answer_ft_cmd(const FT_UX_CMD_STRUCT& command);

  void stop_after_slam_fault(const char* fault);

  Core& core_;
  StatusSender& app_;
  bool factory_mode_ = false;
};

}  // namespace qz::ux
