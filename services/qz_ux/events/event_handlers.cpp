#include "services/qz_ux/events/event_handlers.h"

#include "framework/app/handlers.h"
#include "messages/events.h"
#include "services/qz_ux/events/bus_commands.h"

namespace qz::ux {
namespace {

std::optional<LedStatus> light_of(UxState state) {
  constexpr std::pair<UxState, LedStatus> kLights[] = {{UxState::kInit, LedStatus::kInit},
                                                       {UxState::kReady, LedStatus::kReady},
                                                       {UxState::kPrepare, LedStatus::kWorkInit},
                                                       {UxState::kCapture, LedStatus::kWork},
                                                       {UxState::kWaitClose, LedStatus::kSave}};
  for (const auto& [shown_in, light] : kLights) {
    if (shown_in == state) return light;
  }
  return std::nullopt;
}

}  // namespace

event_handler EventHandlers::ready(std::int32_t event_id, ReadyFlag flag, const char* log_text) {
  return {event_id, [=, this](const Message&) {
            core_.device.ready_flags |= flag;
            if (log_text) QZ_LOG_INFO("%s", log_text);
          }};
}

template <typename Record>
event_handler EventHandlers::on(std::int32_t event_id,
                                void (EventHandlers::*handler)(const Record&)) {
  return {event_id, [=, this](const Message& message) {
            if constexpr (std::is_same_v<Record, Message>) {
              (this->*handler)(message);
            } else if (const auto record = payload_of<Record>(message)) {
              (this->*handler)(*record);
            }
          }};
}

template <typename Record>
event_handler EventHandlers::on_exactly(std::int32_t event_id,
                                        void (EventHandlers::*handler)(const Record&)) {
  return {event_id, [=, this](const Message& message) {
            if (message.data_size == sizeof(Record)) return (this->*handler)(*message.as<Record>());
            QZ_LOG_WARN("%s size error", Chart_Get_Event_Name(event_id));
          }};
}

std::vector<event_handler> EventHandlers::table() {
  using Self = EventHandlers;
  return {
      ready(MSG_ID_TIME_READY, kTimeReady, "time ready"),
      ready(MSG_ID_MCU_READY, kMcuReady, "mcu ready"),
      ready(MSG_ID_LSLAM_READY, kLaserReady, "laser ready"),
      ready(MSG_ID_VSLAM_READY, kCameraReady, "camera ready"),
      ready(MSG_ID_MOTOR_READY, kMotorReady),
      ready(MSG_ID_LSLAM_PROJECT_READY, kProjectReady),
      ready(MSG_ID_LSLAM_POSE_READY, kPoseReady),
      ready(MSG_ID_LSLAM_PROJECT_STOP, kProjectStopped),
      {MSG_ID_LSLAM_FAULT, [](const Message&) { QZ_LOG_ERROR("lslam fault!"); }},
      {MSG_ID_VSLAM_FAULT, [](const Message&) { QZ_LOG_ERROR("vslam fault!"); }},

      on(MSG_ID_BOARD_CFG_CPLT, &Self::ux_process_board_cfg_done),
      on(MSG_ID_BOARD_REQ_PARM, &Self::ux_process_board_param_req),
      on(MSG_ID_REQ_MCU_CONFIG, &Self::ux_process_mcu_config),
      on_exactly(MSG_ID_PPS_INFO, &Self::ux_process_pps_info),
      on(MSG_ID_NMEA, &Self::ux_process_nmea),
      on(MSG_ID_NAV_NOTIFY, &Self::ux_process_nav_notify),
      on(MSG_ID_RTK_ENV_STATUS, &Self::ux_process_rtk_env_status),
      on_exactly(MSG_ID_UX_SET_HOST_UTC_TIME_ACK, &Self::ux_process_host_utc_time_set_ack),

      on(MSG_ID_PWR_NOTIFY, &Self::ux_process_pwr_notify),
      on(MSG_ID_PWR_BAT_LOW, &Self::ux_process_pwr_bat_low),
      on(MSG_ID_PWR_POWERDOWN, &Self::ux_process_powerdown),
      on(MSG_ID_PWR_SHUTDOWN, &Self::ux_process_pwr_shutdown),
      on(MSG_ID_PWR_KEY_CMD, &Self::ux_process_key_cmd),
      on(MSG_ID_BAT_SWITCH, &Self::ux_process_bat_switch),

      on(MSG_ID_LSLAM_NOTIFY, &Self::ux_process_laser_notify),
      on(MSG_ID_LSLAM_STATUS, &Self::ux_process_laser_status),
      on_exactly(MSG_ID_LASER_LINK_EVENT, &Self::ux_process_laser_link),
      on_exactly(MSG_ID_PCAP_RATE_EVENT, &Self::ux_process_pcap_rate),
      on(MSG_ID_ACK_POINT_INFO_FROM_SLAM, &Self::ux_process_point_info),
      on(MSG_ID_VSLAM_NOTIFY, &Self::ux_process_camera_notify),
      on(MSG_ID_MOTOR_NOTIFY, &Self::ux_process_motor_notify),
      on_exactly(MSG_ID_MD5_INFO, &Self::ux_process_md5_info),
      on_exactly(MSG_ID_DVN_INFO, &Self::ux_process_dvn_info),

      on_exactly(MSG_ID_UPLOAD_PROJECT_STATUS, &Self::ux_process_upload_project_status),
      on_exactly(MSG_ID_NET_STATUS, &Self::ux_process_net_status),
      on(MSG_ID_APP_MONITOR, &Self::ux_process_app_monitor),
      on(MSG_ID_FT_SET, &Self::ux_process_ft_set),
      on_exactly(MSG_ID_WEB_CMD, &Self::answer_web_cmd),
      on_exactly(MSG_ID_FT_UX_CMD, &Self::answer_ft_cmd),
  };
}

template <typename Record>
void EventHandlers::take_status(ErrorSource source, const Record& record) {
  core_.reports.with([&](Reports& reports) { reports.take(record); });
  core_.health.apply_error_word(source, record.processErrcode);
}

// The navigation service

void EventHandlers::ux_process_board_cfg_done(const Message&) {
  struct Row {
    GnssSetting setting;
    std::int32_t fallback;
    NAV_UX_DATA_TYPE type;
    const char* name;
  };
  constexpr Row kRows[] = {{GnssSetting::kAngleMask, 10, NAV_UX_CMD_ANGLE_MASK, "angle mask"},
                           {GnssSetting::kRtkTimeout, 20, NAV_UX_CMD_RTK_TIMEOUT, "rtk timeout"},
                           {GnssSetting::kPosDiv, 1, NAV_UX_CMD_POS_DIV, "pos freq"}};
  core_.device.ready_flags |= kGnssBoardReady;
  QZ_LOG_INFO("gnss board ready");
  for (const Row& row : kRows) {
    const std::int32_t value =
        core_.settings.ux_cfg_get_gnss_user_cfg(row.setting).value_or(row.fallback);
    QZ_LOG_INFO("gnss %s is %d", row.name, value);
    core_.nav_link.module_communication_ux_to_data(row.type, record_bytes(value));
  }
}

void EventHandlers::ux_process_board_param_req(const Message&) {
  const std::uint16_t model = core_.identity.get().nav_sys_model;
  if (model == 0) return;
  QZ_LOG_INFO("ux set board parm: nav sys model:0x%04x", model);
  core_.nav_link.module_communication_ux_to_data(NAV_UX_CMD_BOARD_PARAM, record_bytes(model));
}

void EventHandlers::ux_process_mcu_config(const Message& message) {
  if (message.as<McuConfigRequest>().value_or(McuConfigRequest::kAsk) != McuConfigRequest::kAsk) {
    core_.machine.finish_mcu_config();
  } else if (core_.machine.permit_mcu_config(!ux_gnss_board_required() ||
                                             core_.position.position_valid())) {
    qz_platform_sal_publish(MSG_ID_ACK_MCU_CONFIG, std::uint8_t{0});
  }
}

void EventHandlers::ux_process_pps_info(const SYNC_PPS_INFO_STRUCT& reference) {
  core_.machine.take_time_reference(reference.syncState);
}

void EventHandlers::ux_process_nmea(const Message& message) {
  LittleEndianReader reader(message.payload());
  const auto length = reader.read<std::uint16_t>();
  core_.position.feed(reader.text(length));
}

void EventHandlers::ux_process_nav_notify(const NAV_NOTIFY_STRUCT& record) {
  take_status(ErrorSource::kNav, record);
}

void EventHandlers::ux_process_rtk_env_status(const std::int8_t& status) {
  core_.reports.with([&](Reports& reports) { reports.rtk_env_status = status == 0; });
  QZ_LOG_INFO("rtk env status change to %u", status == 0);
}

void EventHandlers::ux_process_host_utc_time_set_ack(const HOST_UTC_TIME_ACK_STRUCT& answer) {
  core_.host_time.acknowledge(answer);
}

// The power service

void EventHandlers::ux_process_pwr_notify(const PWR_NOTIFY_STRUCT& record) {
  take_status(ErrorSource::kPower, record);
}

void EventHandlers::ux_process_pwr_bat_low(const std::uint8_t& low) {
  if (low) {
    QZ_LOG_INFO("#state-bat# bat eq level low!");
    return;
  }
  if (const auto light = light_of(core_.device.state)) core_.board.show(*light);
  QZ_LOG_INFO("#state-bat# bat eq level recovery");
}

void EventHandlers::ux_process_powerdown(const std::uint8_t& lost) {
  QZ_LOG_INFO("#state-power# system power %s", lost ? "down" : "recovery");
}

void EventHandlers::ux_process_pwr_shutdown(const Message&) {
  core_.machine.ux_status_shutdown_set();
  core_.machine.ux_project_cmd_handler({}, ProjectCommand::kStop);
  QZ_LOG_INFO("#action-power# system will shutdown...");
}

void EventHandlers::ux_process_key_cmd(const PowerKey& key) {
  QZ_LOG_INFO("MSG_ID_PWR_KEY_CMD");
  core_.machine.press_key(key);
}

void EventHandlers::ux_process_bat_switch(const BatterySwapReady& what) {
  core_.battery_swap.bat_switch_msg_handler(what);
}

// The services that record

void EventHandlers::ux_process_laser_notify(const LSLAM_NOTIFY_STRUCT& record) {
  take_status(ErrorSource::kLaser, record);
  if (record.processErrcode & LASER_ERR_SLAM_INIT) stop_after_slam_fault("slam init failed!");
  if (record.processErrcode & LASER_ERR_SLAM_COLLAPSE) {
    app_.pad_server_slam_collapse_set();
    stop_after_slam_fault("slam collapse!");
  }
}

// The factory records on a bench, where SLAM is expected to fail.
void EventHandlers::stop_after_slam_fault(const char* fault) {
  if (factory_mode_) return;
  QZ_LOG_ERROR("%s stop project", fault);
  core_.machine.request_stop();
  core_.battery_swap.bat_switch_slam_fault_set();
}

void EventHandlers::ux_process_laser_status(const std::int32_t& status) {
  core_.reports.with([&](Reports& reports) { reports.slam_status = status; });
  QZ_LOG_INFO("slam status change to %u", status);
}

void EventHandlers::ux_process_laser_link(const LASER_LINK_EVENT_STRUCT& event) {
  QZ_LOG_INFO("link_status = %d unlink_time = %lf unlink_gap = %lf", event.link_status,
              event.unlink_time, event.unlink_gap);
  app_.pad_server_laser_link_event_set(event);
}

void EventHandlers::ux_process_pcap_rate(const PCAP_RATE_EVENT_STRUCT& event) {
  QZ_LOG_INFO("time = %lf rate_status = %d rate = %d", event.time, event.rate_status, event.rate);
  app_.pad_server_pcap_rate_event_set(event);
}

void EventHandlers::ux_process_point_info(const slam_point_info_ack& answer) {
  core_.slam.slam_ack_msg_handler(answer);
}

void EventHandlers::ux_process_camera_notify(const VSLAM_NOTIFY_STRUCT& record) {
  QZ_LOG_DEBUG("camera notify processVersion: %.20s, processErrcode: 0x%08x", record.processVersion,
               record.processErrcode);
  core_.health.apply_error_word(ErrorSource::kCamera, record.processErrcode);
}

void EventHandlers::ux_process_motor_notify(const MOTOR_NOTIFY_STRUCT& record) {
  take_status(ErrorSource::kMotor, record);
}

void EventHandlers::ux_process_md5_info(const MD5_INFO_STRUCT& file) {
  core_.recorder.md5_queue().ux_md5_info_input(file);
}

void EventHandlers::ux_process_dvn_info(const DVN_INFO_STRUCT& report) {
  if (core_.recorder.dvn_file().ux_dvn_file_write(report) == kOk) {
    QZ_LOG_INFO("dvn file write successfully");
  } else {
    QZ_LOG_WARN("dvn file write fault");
  }
}

// Upload, supervision and the factory

void EventHandlers::ux_process_upload_project_status(const UPLOAD_PROJECT_STATUS_STRUCT& status) {
  core_.upload.upload_update_uploading_status(status);
}

void EventHandlers::ux_process_net_status(const std::uint8_t& status) {
  core_.reports.with([&](Reports& reports) { reports.net_status = status; });
}

void EventHandlers::ux_process_app_monitor(const Message& message) {
  core_.health.system_err_code_set(chars_of(message.payload()));
}

void EventHandlers::ux_process_ft_set(const FT_CMD_STRUCT& command) {
  if (command.cmd != FT_SET_FACTORY_MODE) return;
  factory_mode_ = command.param1 != 0;
  QZ_LOG_INFO("ux factory mode is %d", command.param1);
}

void EventHandlers::answer_web_cmd(const WEB_CMD_STRUCT& command) {
  if (const auto answer = ux_process_web_cmd(core_, command)) {
    qz_platform_sal_publish(MSG_ID_WEB_CMD_ACK, *answer);
  }
}

void EventHandlers::answer_ft_cmd(const FT_UX_CMD_STRUCT& command) {
  if (const auto answer = ux_process_ft_cmd(core_, command)) {
    qz_platform_sal_publish(MSG_ID_FT_UX_CMD_ACK, *answer);
  }
}

}  // namespace qz::ux
