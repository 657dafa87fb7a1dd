#include "services/qz_upload/upload_service.h"

#include <utility>

#include "framework/log/log.h"
#include "framework/util/text.h"
#include "framework/util/thread.h"
#include "messages/events.h"

namespace qz {
namespace {

using vlx::zk3::S3Uploader;

constexpr std::chrono::seconds kReportInterval(1);

template <typename Record>
std::optional<Record> exact_payload(const qz_platform_sal_message& message) {
  if (message.data_size == sizeof(Record)) return message.as<Record>();
  QZ_LOG_ERROR("msg size error!");
  return std::nullopt;
}

UploadStatus status_of(const S3Uploader::UploadStatusInfo& info) {
  if (vlx::zk3::isUploadingState(info.state)) {
    QZ_LOG_INFO("upload progress:%f, speed:%u", info.progress, info.speed);
  }
  switch (info.state) {
    case S3Uploader::DoState::Uploading:
      return UploadStatus::kUploading;
    case S3Uploader::DoState::UploadingCam:
      return UploadStatus::kUploadingCam;
    case S3Uploader::DoState::Completed:
      QZ_LOG_INFO("upload success");
      return UploadStatus::kCompleted;
    case S3Uploader::DoState::Failed:
      QZ_LOG_INFO("upload failed");
      return UploadStatus::kFailed;
    default:
      return UploadStatus::kIdle;
  }
}

// Outside upload mode there is no uploader, and the record is all zero.
void upload_send_status(const S3Uploader* uploader) {
  QZ_LOG_INFO("g_uploadModeFlag status:%d", uploader != nullptr);
  UPLOAD_PROJECT_STATUS_STRUCT record;
  if (uploader) {
    const S3Uploader::UploadStatusInfo info = uploader->getUploadStatus();
    record = {.progress = static_cast<float>(info.progress),
              .speed = info.speed,
              .status = status_of(info)};
    info.project.copy(record.project, sizeof record.project);
    QZ_LOG_INFO("upload send project name:%.100s upload status:%d", record.project,
                static_cast<int>(record.status));
  } else {
    QZ_LOG_INFO("upload send project name:NULL, upload status:%d", 0);
  }
  qz_platform_sal_publish(MSG_ID_UPLOAD_PROJECT_STATUS, record);
}

}  // namespace

Result UploadService::qz_upload_init() {
  QZ_LOG_INFO("qz_upload_init is running...");
  return start_detached_thread("usbNetCheck", [this] { usb_net_check_task(); }) ? kOk : kErrFailed;
}

void UploadService::qz_upload_main_task() {
  qz_platform_sal_publish(MSG_ID_NET_STATUS, std::uint8_t{modem_.online()});
  if (link_online()) {
    upload_send_status(upload_get_uploader().get());
  } else {
    QZ_LOG_INFO("usb net is offline, wait...");
  }
  std::this_thread::sleep_for(kReportInterval);
}

void UploadService::usb_net_check_task() {
  while (!in_wifi_mode()) std::this_thread::sleep_for(modem_.check());
  wifi_online_ = true;
  modem_.abandon();
  QZ_LOG_INFO("upload net mode is wifi");
}

// A running upload is left alone: its state file is current after every part.
void UploadService::upload_process_shutdown(const qz_platform_sal_message&) {
  QZ_LOG_INFO("upload_process_shutdown is running...");
  if (in_wifi_mode()) routes_.upload_cleanup_wifi_runtime_network();
}

void UploadService::upload_process_project_cmd(const qz_platform_sal_message& message) {
  if (!link_online()) {
    QZ_LOG_ERROR("usb net offline");
    return;
  }
  const auto command = exact_payload<UPLOAD_PROJECT_CMD_STRUCT>(message);
  if (!command) return;
  QZ_LOG_INFO("upload cmd:[%d]", static_cast<int>(command->cmd));
  if (command->cmd < UploadCommand::kResume || command->cmd > UploadCommand::kCancel) return;

  const auto uploader = upload_get_uploader();
  if (!uploader) {
    kept_command_ = command;
    QZ_LOG_ERROR("g_uploader is NULL");
  } else if (command->cmd == UploadCommand::kPause) {
    uploader->pause();
  } else if (command->cmd == UploadCommand::kCancel) {
    uploader->cancel();
  } else {
    start_upload(*uploader, *command);
  }
}

void UploadService::upload_net_mode(const qz_platform_sal_message& message) {
  if (const auto mode = exact_payload<UploadNetMode>(message)) {
    net_mode_ = *mode;
    QZ_LOG_INFO("upload net mode:%d", static_cast<int>(*mode));
  }
}

void UploadService::upload_mode_status(const qz_platform_sal_message& message) {
  if (const auto on = exact_payload<std::uint8_t>(message)) {
    *on ? enter_upload_mode() : leave_upload_mode();
  }
}

std::shared_ptr<S3Uploader> UploadService::upload_get_uploader() {
  const std::lock_guard lock(mutex_);
  return uploader_;
}

void UploadService::enter_upload_mode() {
  {
    const std::lock_guard lock(mutex_);
    if (uploader_) return;
    uploader_ = std::make_shared<S3Uploader>();
  }
  if (const auto command = std::exchange(kept_command_, std::nullopt)) {
    qz_platform_sal_publish(MSG_ID_UX_UPLOAD_PROJECT_CMD, *command);
  }
  QZ_LOG_INFO("example S3Uploader");
}

void UploadService::leave_upload_mode() {
  if (in_wifi_mode()) routes_.upload_cleanup_wifi_runtime_network();
  std::shared_ptr<S3Uploader> uploader;
  {
    const std::lock_guard lock(mutex_);
    uploader.swap(uploader_);
  }
  if (!uploader) return;
  uploader->pause();
  QZ_LOG_INFO("delet example S3Uploader");
}

bool UploadService::upload_prepare_network_routes(std::string_view command_json) {
  const auto mode = static_cast<unsigned>(net_mode_.load());
  if (!in_wifi_mode()) {
    QZ_LOG_INFO("upload skip network route prepare, mode:%u", mode);
    return true;
  }
  if (!routes_.upload_prepare_wifi_runtime_network()) return false;
  routes_.upload_prepare_wifi_dns_routes();
  QZ_LOG_INFO("upload prepare network routes:%s mode:%u", kUploadWifiIfName, mode);
  routes_.upload_prepare_wifi_upload_routes(command_json);
  return true;
}

void UploadService::start_upload(S3Uploader& uploader, const UPLOAD_PROJECT_CMD_STRUCT& command) {
  const std::string_view json = text_of(command.json);
  if (!upload_prepare_network_routes(json)) {
    QZ_LOG_ERROR("upload prepare wifi runtime network failed");
  } else if (!uploader.initWithJson(json)) {
    QZ_LOG_ERROR("uploader init error");
  } else {
    using Mode = S3Uploader::ResumeMode;
    uploader.uploadWithJson("", command.cmd == UploadCommand::kNew ? Mode::New : Mode::Resume);
  }
}

}  // namespace qz
