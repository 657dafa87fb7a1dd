#include "services/qz_ux/app_link/cloud_preview.h"

#include "services/qz_ux/project/project_folder.h"
#include "services/qz_ux/storage/folder.h"

namespace qz::ux {

void CloudPreview::pad_server_check_cloud_preview_handler(slam_check_cloud_preview request) {
  constexpr std::uint8_t kAccepted = 0, kRefused = 2;
  const std::lock_guard lock(mutex_);
  action_ = request.action;
  tracking_ = false;
  const CloudPreviewStatus status = core_.reports.get().cloud_preview;
  const bool running = status != CloudPreviewStatus::kNone;
  QZ_LOG_INFO("check_cloud preview action:%d, status:%d", request.action, request.status);
  QZ_LOG_INFO("check cloud preview status:%d", static_cast<int>(status));

  slam_check_cloud_preview answer{.ackFlag = 1, .action = request.action};
  const auto action = static_cast<CloudPreviewAction>(request.action);
  if (action == CloudPreviewAction::kStart && running) {
    QZ_LOG_ERROR("check_cloud preview is already running!");
  } else if (action == CloudPreviewAction::kStart) {
    set_text(answer.projectName, text_of(request.projectName));
    QZ_LOG_INFO("check cloud preview project name:%s", answer.projectName);
    tracking_ = start(text_of(request.projectName));
  } else if (action != CloudPreviewAction::kAbort) {
    QZ_LOG_ERROR("valuecheck_cloud preview action  error!");
  } else if (running) {
    tracking_ = pass_on("", action);
  } else {
    QZ_LOG_ERROR("check_cloud preview is not running!");
  }
  answer.status = tracking_ ? kAccepted : kRefused;
  app_.send(answer);
}

bool CloudPreview::start(std::string_view project) {
  const std::filesystem::path cloud = project_path(project) / "SLAM_DATA/check_cloud.las";
  if (project_exist(project) && entry_exists(cloud)) {
    return pass_on(cloud.native(), CloudPreviewAction::kStart);
  }
  QZ_LOG_ERROR("file check_cloud.las not found!");
  return false;
}

bool CloudPreview::pass_on(std::string_view path, CloudPreviewAction action) {
  if (core_.machine.ux_check_cloud_preview_handler(path, action) != kOk) {
    QZ_LOG_ERROR("ux_check_cloud preview handler error!");
    return false;
  }
  QZ_LOG_INFO("send ack for check_cloud preview success");
  return true;
}

void CloudPreview::pad_server_check_cloud_status_send() {
  const std::lock_guard lock(mutex_);
  const CloudPreviewStatus status = core_.reports.get().cloud_preview;
  if (!tracking_ || status == CloudPreviewStatus::kNone || status == reported_) return;
  QZ_LOG_INFO("check cloud preview status changed to: %d, sending update",
              static_cast<int>(status));
  push(app_,
       slam_check_cloud_preview{
           .ackFlag = 1, .status = static_cast<std::uint8_t>(status), .action = action_},
       "pad server check cloud preview status");
  reported_ = status;
  if (!is_final(status)) return;
  core_.machine.ux_reset_check_cloud_preview_status();
  action_ = kNoAction;
  tracking_ = false;
  reported_ = CloudPreviewStatus::kNone;
}

}  // namespace qz::ux
