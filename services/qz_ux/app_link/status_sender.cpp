#include "services/qz_ux/app_link/status_sender.h"

namespace qz::ux {
namespace {

constexpr std::uint32_t kMapFinished = 100;

// The app knows only one kind of external supply.
std::uint8_t supply_for_app(PowerSupply supply) {
  return static_cast<std::uint8_t>(supply == PowerSupply::kExternalPd ? PowerSupply::kExternalDirect
                                                                      : supply);
}

std::uint8_t ram_usage_percent(const SysInfo& sample) {
  return sample.ram_total_mb == 0 ? 0 : 100 * sample.ram_used_mb / sample.ram_total_mb;
}

}  // namespace

void StatusSender::relay_events() {
  if (const auto event = laser_link_event_.exchange(std::nullopt);
      event &&
      push(links_.main,
           slam_laser_link_event{event->unlink_time, event->unlink_gap, event->link_status},
           "pad server laser link event")) {
    QZ_LOG_INFO(
        "pad server laser link event send success! link_status = %d unlink_time = %lf "
        "unlink_gap = %lf",
        event->link_status, event->unlink_time, event->unlink_gap);
  }
  if (const auto event = pcap_rate_event_.exchange(std::nullopt);
      event && push(links_.main,
                    slam_pcap_rate_event{event->time, static_cast<std::uint32_t>(event->rate),
                                         event->rate_status},
                    "pad server pcap rate event")) {
    QZ_LOG_INFO("pad server pcap rate event send success! time = %lf rate_status = %d rate = %d",
                event->time, event->rate_status, event->rate);
  }
}

void StatusSender::send_status_group() {
  if (links_.main.active()) {
    const Reports reports = core_.reports.get();
    push(links_.main, from_device({.devType = core_.identity.get().dev_type}),
         "pad server heart beat");
    pad_server_sys_status_send(reports);
    pad_server_rtk_status_send(reports);
    if (core_.device.ux_project_running()) pad_server_project_basic_info_send();
  }
  pad_server_event_send();
  if (links_.bluetooth.active()) pad_server_bt_link_upload_sta_wifi_connect_status_send();
  pad_server_upload_project_status_send();
  if (links_.main.active()) pad_server_error_code_send();
}

void StatusSender::pad_server_sys_status_send(const Reports& reports) {
  const SysInfo sample = monitor_.sample();
  slam_system_status status{
      .runTime = sample.run_time_ms,
      .sensorPresent = kAllSensors,
      .sensorHealth = core_.health.ux_sensor_health_status_get(),
      .emmcFree = emmc_free_mb(sample),
      .tfFree = tfcard_free_mb(sample),
      .sysErrorCode = static_cast<std::uint16_t>(core_.health.ux_sys_error_code_get()),
      .sysStatus = core_.machine.ux_system_status_get(),
      .reserved35 = INT8_MIN,
      .cpuTemp = sample.cpu_temperature_c,
      .imuTemp = reports.imu_temp,
      .powerSupply = supply_for_app(reports.power_supply),
      .batteryLevel = static_cast<std::uint8_t>(reports.battery_level),
      .ramUsage = ram_usage_percent(sample),
      .navErrCode = static_cast<std::uint8_t>(reports.nav_error_word),
      .motorErrCode = static_cast<std::uint8_t>(reports.motor_error_word),
      .batCountDown = reports.battery_count_down,
      .imuCalibState = reports.imu_calib_state,
      .ctrlPointState = reports.ctrl_point_state,
      .slamLibErrorState = reports.slam_lib_error,
      .slamProgress = reports.slam_progress,
      .slamRemainTime = reports.slam_remain_time_s,
      .netStatus = reports.net_status};
  std::ranges::copy(sample.cpu_usage_percent, status.cpuUsage);
  push(links_.main, status, "pad server sys status");
  // The end of a map is reported once.
  if (status.slamProgress == kMapFinished) {
    core_.reports.with([](Reports& stored) { stored.slam_progress = 0; });
  }
}

void StatusSender::pad_server_rtk_status_send(const Reports& reports) {
  push(links_.main,
       slam_rtk_status{.rtkEnvStatus = reports.rtk_env_status,
                       .rtcmValid = rtcm_valid_,
                       .slamStatus = static_cast<std::uint8_t>(reports.slam_status)},
       "pad server rtk status");
}

void StatusSender::pad_server_project_basic_info_send() {
  const project_basic_info project = core_.recorder.ux_current_project_basic_info_get();
  const laserSlamUxOutData& pose = project.pose;
  slam_project_basic_info info{.speed = pose.speed,
                               .mil = pose.mileage,
                               .x = pose.x,
                               .y = pose.y,
                               .z = pose.z,
                               .roll = pose.roll,
                               .pitch = pose.pitch,
                               .heading = pose.yaw,
                               .workTime = project.work_time_s,
                               .scene = static_cast<std::uint8_t>(project.scene),
                               .color = project.color.bits};
  set_text(info.projectName, project.name);
  push(links_.main, info, "pad server project basic info");
}

void StatusSender::pad_server_event_send() {
  slam_upload_event event;
  if (links_.other.active()) {
    event.flags = APP_EVENT_SECOND_CLIENT;
    push(links_.other, event, "pad other link event");
  }
  if (!links_.main.active()) return;
  if (slam_collapsed_.exchange(false)) event.flags |= APP_EVENT_SLAM_COLLAPSE;
  if (event.flags != 0) push(links_.main, event, "pad link event");
}

void StatusSender::pad_server_bt_link_upload_sta_wifi_connect_status_send() {
  slam_upload_event event;
  const char* text = "disconnected";
  if (const StationStatus station = core_.upload.upload_get_wifi_sta_status();
      station == StationStatus::kConnected) {
    event.flags = APP_EVENT_STATION_CONNECTED;
    text = "connected";
  } else if (station == StationStatus::kError) {
    event.flags = APP_EVENT_STATION_ERROR;
    text = "connect error";
  }
  QZ_LOG_INFO("bt link active, send upload sta wifi %s", text);
  push(links_.bluetooth, event, "pad server bt link upload sta wifi connect status");
}

void StatusSender::pad_server_upload_project_status_send() {
  const auto status = core_.upload.upload_get_uploading_status();
  if (!status) return;
  slam_upload_project_progress progress{.progress = status->progress,
                                        .speed = status->speed,
                                        .status = static_cast<std::uint8_t>(status->status)};
  std::ranges::copy(status->project, progress.project);
  if (links_.bluetooth.active()) {
    push(links_.bluetooth, progress, "pad server bt link upload project status");
  } else {
    push(links_.main, progress, "pad server upload project status");
  }
}

void StatusSender::pad_server_error_code_send() {
  if (core_.device.shutting_down) {
    QZ_LOG_INFO("ignore error code at reboot/shutdown");
    return;
  }
  slam_error_code message;
  for (const device_error_code code : core_.health.error_codes(std::size(message.codes))) {
    message.codes[message.count++] = code;
  }
  push(links_.main, message, "pad link error code");
}

}  // namespace qz::ux
