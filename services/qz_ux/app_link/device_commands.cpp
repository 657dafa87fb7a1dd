#include "services/qz_ux/app_link/device_commands.h"

#include "framework/bus/bus.h"
#include "framework/util/text.h"
#include "framework/util/thread.h"
#include "messages/events.h"
#include "services/qz_ux/storage/card.h"

namespace qz::ux {
namespace {

// The counters come from a file that the factory test can replace.
std::uint32_t whole(double counter) {
  return counter > 0 ? static_cast<std::uint32_t>(std::min<double>(counter, UINT32_MAX)) : 0;
}

}  // namespace

CommandTable DeviceCommands::table() {
  using Self = DeviceCommands;
  return {
      on_message(this, &Self::pad_server_slam_msg_handler),
      on_message(this, &Self::pad_server_req_system_info_handler),
      on_message(this, &Self::pad_server_req_storage_info_handler),
      on_request(this, &Self::pad_server_tfcard_empty_handler, "tfcard empty"),
      on_request(this, &Self::pad_server_request_path_handler, "pad request path"),
      on_request(this, &Self::pad_server_request_reboot_handler, "pad request reboot"),
      on_request(this, &Self::pad_server_request_shutdown_handler, "pad request shutdown"),
      on_request(this, &Self::pad_server_reset_app_handler, "pad register reset app"),
      on_request(this, &Self::pad_server_log_ctrl_handler, "log ctrl"),
      on_request(this, &Self::pad_server_ex_cam_info_handler, "ex cam info"),
      on_request(this, &Self::pad_server_set_host_utc_time_handler, "set host utc time"),
  };
}

void DeviceCommands::pad_server_slam_msg_handler(slam_msg_request request) {
  switch (request.msgId) {
    case slam_system_info::kSpec.id:
      return pad_server_req_system_info_handler({});
    case slam_storage_info::kSpec.id:
      return pad_server_req_storage_info_handler({});
    case slam_upload_ctrl_point::kSpec.id:
      return core_.slam.ctrl_point_upload();
  }
}

void DeviceCommands::pad_server_req_system_info_handler(slam_system_info) {
  QZ_LOG_INFO("get system info..");
  const Identity device = core_.identity.get();
  const Reports reports = core_.reports.get();
  const WorkInfo work = core_.settings.work_info();
  slam_system_info info{.totalWorkTime = whole(work.total_work_time_s),
                        .totalWorkMil = whole(work.total_mileage),
                        .mpuFwVersion = load_le<std::uint32_t>(device.firmware.number.data()),
                        .mcuFwVersion = reports.mcu_fw_version,
                        .motorFwVersion = reports.motor_fw_version,
                        .totalProjNum = core_.recorder.ux_total_proj_num_get(),
                        .devTypeEnum = device.dev_type,
                        .ackFlag = 1,
                        .slipRingWorkTime = whole(work.slip_ring_work_time_s),
                        .slipRingLife = device.slip_ring_life_s,
                        .navSysModel = device.nav_sys_model,
                        .fwTypeEnum = device.fw_type};
  set_text(info.pn, device.pn);
  set_text(info.sn, device.sn);
  set_text(info.cpuId, device.cpu_id);
  set_text(info.gnssFwVersion, reports.gnss_fw_version);
  set_text(info.gnssModel, reports.gnss_model);
  app_.send(info);
}

void DeviceCommands::pad_server_req_storage_info_handler(slam_storage_info) {
  constexpr std::uint8_t kMissing = 0, kPresent = 2;
  const SysInfo sample = monitor_.sample();
  const auto mb = [](std::uint32_t size) { return static_cast<float>(size); };
  app_.send(slam_storage_info{.emmcTotal = mb(sample.emmc_total_mb),
                              .emmcUsed = mb(sample.emmc_used_mb),
                              .emmcFree = mb(emmc_free_mb(sample)),
                              .tfTotal = mb(sample.tfcard_total_mb),
                              .tfUsed = mb(sample.tfcard_used_mb),
                              .tfFree = mb(tfcard_free_mb(sample)),
                              .emmcState = sample.emmc_total_mb != 0 ? kPresent : kMissing,
                              .tfState = sample.tfcard_total_mb != 0 ? kPresent : kMissing});
}

// There are moments in a project when no file is open, and the card would let itself be unmounted.
void DeviceCommands::pad_server_tfcard_empty_handler(slam_tfcard_empty) {
  const bool formatted =
      !core_.device.ux_project_running() && format_card(core_.identity.get().sn) == kOk;
  if (formatted) {
    QZ_LOG_INFO("empty tfcard complete");
  } else {
    QZ_LOG_ERROR("empty tfcard failed");
  }
  app_.send(slam_tfcard_empty{.ackFlag = 1, .result = failed_unless(formatted)});
}

void DeviceCommands::pad_server_request_path_handler(slam_request_path request) {
  constexpr std::uint32_t kFirmwareFolder = 0;
  constexpr std::uint8_t kUnknownType = 2;
  slam_request_path answer{.type = request.type, .ackFlag = 1};
  if (request.type == kFirmwareFolder) {
    set_text(answer.path, kCardFolder);
    QZ_LOG_INFO("pad server request ota path: %s", answer.path);
  } else {
    answer.result = kUnknownType;
    QZ_LOG_ERROR("pad server request path unknown!");
  }
  app_.send(answer);
}

void DeviceCommands::pad_server_request_reboot_handler(slam_request_reboot) {
  constexpr std::chrono::seconds kDelay{1};
  const bool accepted = core_.actions.ux_req_sys_reboot(kDelay) == kOk;
  if (accepted) {
    QZ_LOG_INFO("device will reboot after %u seconds", static_cast<unsigned>(kDelay.count()));
  } else {
    QZ_LOG_ERROR("project is running, refused to reboot!");
  }
  app_.send(slam_request_reboot{.ackFlag = 1, .result = failed_unless(accepted)});
}

void DeviceCommands::pad_server_request_shutdown_handler(slam_request_shutdown) {
  core_.actions.ux_req_sys_shutdown();
  app_.send(slam_request_shutdown{.ackFlag = 1});
}

void DeviceCommands::pad_server_reset_app_handler(slam_reset_app) {
  QZ_LOG_INFO("pad server cmd to reset app");
  app_.send(slam_reset_app{.ackFlag = 1});
  core_.machine.ux_project_cmd_handler({}, ProjectCommand::kStop);
  restart_requested_ = true;
}

void DeviceCommands::pad_server_log_ctrl_handler(slam_log_ctrl request) {
  QZ_LOG_INFO("log ctrl cmd: ackFlag=%d,cmd=%d", request.ackFlag, static_cast<int>(request.cmd));
  QZ_LOG_INFO("log ctrl cmd: year=%d,month=%d,day=%d", request.year, request.month, request.day);
  if (exporting_.exchange(true)) {
    QZ_LOG_WARN("log ctrl is busy");
  } else if (!start_detached_thread("logCtrl", [this, request] { log_ctrl_task(request); })) {
    QZ_LOG_ERROR("failed to create logCtrlTask");
    exporting_ = false;
  }
}

void DeviceCommands::log_ctrl_task(const slam_log_ctrl& request) {
  QZ_LOG_INFO("log zip start");
  const auto archive = export_logs(request);
  slam_log_ctrl answer{.ackFlag = 1, .result = failed_unless(archive.has_value())};
  if (archive) {
    set_full_text(answer.fileName, archive->native());
    QZ_LOG_INFO("log fileName: %s", archive->c_str());
  }
  QZ_LOG_INFO("log zip end");
  // The app may ask again as soon as it has the answer.
  exporting_ = false;
  app_.send(answer);
}

std::optional<std::filesystem::path> DeviceCommands::export_logs(
    const slam_log_ctrl& request) const {
  const LogArchiver& archiver = core_.archiver;
  if (request.cmd == LogExport::kNewest) {
    const auto archive = std::filesystem::path(kCardFolder) /
                         format_local_time("log_%Y%m%d%H%M%S.zip", core_.board.unix_time());
    if (archiver.log_zip_get_last_logs(archive) == kOk) return archive;
    QZ_LOG_ERROR("log_zip_get_last_logs error");
    return std::nullopt;
  }
  if (request.cmd != LogExport::kDate && request.cmd != LogExport::kDateAndNeighbours) {
    QZ_LOG_ERROR("log ctrl controlCmd error!");
    return std::nullopt;
  }
  const std::string date = format("%04u%02u%02u", request.year, request.month, request.day);
  const auto archive = request.cmd == LogExport::kDate
                           ? archiver.log_zip_get_date_logs(date, kCardFolder)
                           : archiver.log_zip_get_date_logs_ex(date, kCardFolder);
  if (!archive) QZ_LOG_ERROR("log_zip_get_date_logs error");
  return archive;
}

void DeviceCommands::pad_server_ex_cam_info_handler(slam_ex_cam_info request) {
  ex_cam_info camera{.version = request.tpVer[0]};
  std::ranges::copy(request.type, camera.type);
  std::ranges::copy(request.sn, camera.sn);
  QZ_LOG_INFO("ex cam info: type:%.64s, sn:%.64s, tp ver:%u", camera.type, camera.sn,
              camera.version);
  qz_platform_sal_publish(MSG_ID_UX_SET_EX_CAM_INFO, camera);

  slam_ex_cam_info answer{.ackFlag = 1};
  std::ranges::copy(request.type, answer.type);
  std::ranges::copy(request.sn, answer.sn);
  app_.send(answer);
}

void DeviceCommands::pad_server_set_host_utc_time_handler(slam_set_host_utc_time request) {
  QZ_LOG_INFO("pad set host utc time req=%.0f", request.time);
  request.result = static_cast<std::uint8_t>(core_.host_time.ux_host_utc_time_set(request.time));
  QZ_LOG_INFO("pad set host utc time result=%u", request.result);
  request.ackFlag = 1;
  app_.send(request);
}

}  // namespace qz::ux
