#pragma once

#include <mutex>

#include "services/qz_ux/app_link/link.h"
#include "services/qz_ux/core/core.h"

namespace qz::ux {

// The app's side of the preview of a stored project: takes the request and then reports how the
// SLAM service gets on. Thread-safe.
class CloudPreview {
 public:
  CloudPreview(Core& core, AppSender& app) : core_(core), app_(app) {}

  void pad_server_check_cloud_preview_handler(slam_check_cloud_preview request);

  // Once a second. Sends only a change.
  void pad_server_check_cloud_status_send();

 private:
  static constexpr std::uint8_t kNoAction = 255;

  bool start(std::string_view project);
  bool pass_on(std::string_view path, CloudPreviewAction action);

  Core& core_;
  AppSender& app_;
  std::mutex mutex_;
  std::uint8_t action_ = kNoAction;
  bool tracking_ = false;
  CloudPreviewStatus reported_ = CloudPreviewStatus::kNone;
};

}  // namespace qz::ux
