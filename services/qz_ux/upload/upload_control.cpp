#include "services/qz_ux/upload/upload_control.h"

#include "framework/bus/bus.h"
#include "framework/log/log.h"
#include "framework/util/clock.h"
#include "framework/util/thread.h"
#include "messages/events.h"

namespace qz::ux {
namespace {

using namespace std::chrono_literals;

// Lets the answer reach the app before the network that carries it goes.
constexpr auto kAnswerTime = 1s;
constexpr auto kRetryPeriod = 1s;
constexpr auto kStationCheckPause = 500ms;
constexpr auto kPassPause = 200ms;
constexpr int kJoinChecks = 30;

}  // namespace

void UploadControl::upload_init() {
  if (thread_.joinable()) return;
  thread_ = start_thread("uploadCmd", [this](std::stop_token stop) {
    QZ_LOG_INFO("upload_cmd_task running...");
    const Sleep sleep = [&](auto duration) { return sleep_unless_stopped(stop, duration); };
    while (!stop.stop_requested()) upload_cmd_pass(sleep);
  });
}

void UploadControl::upload_cmd_pass(const Sleep& sleep) {
  if (ModeCommand command = pending_; command != ModeCommand::kNone) {
    command == ModeCommand::kEnter ? enter_upload_mode(sleep) : leave_upload_mode(sleep);
    // After a cancel, the next command may already be waiting.
    pending_.compare_exchange_strong(command, ModeCommand::kNone);
  }
  if (upload_mode_ && station_status_ != StationStatus::kError) {
    check_station();
    sleep(kStationCheckPause);
  }
  qz_platform_sal_publish(MSG_ID_UX_UPLOAD_MODE_STATUS, static_cast<std::uint8_t>(upload_mode_));
  sleep(kPassPause);
}

void UploadControl::enter_upload_mode(const Sleep& sleep) {
  status_.set({});
  upload_mode_ = true;
  sleep(kAnswerTime);
  entered_at_ms_ = get_local_time_ms();
  if (const auto network = network_.get(); network && !upload_set_wifi_sta(*network, sleep)) {
    station_status_ = StationStatus::kError;
    QZ_LOG_ERROR("wifi sta connect error");
  } else {
    QZ_LOG_INFO("upload net is ready");
  }
}

bool UploadControl::upload_set_wifi_sta(const wifi_station& network, const Sleep& sleep) {
  QZ_LOG_INFO("wifi sta connect info ssid:%s", network.name.c_str());
  state_ = UploadState::kJoining;
  if (!radio_.start_station(network)) return false;
  for (int check = 0; check < kJoinChecks; ++check) {
    if (radio_.station_connected()) {
      QZ_LOG_INFO("wifi sta connect success:%s", network.name.c_str());
      state_ = UploadState::kNetworkReady;
      station_status_ = StationStatus::kConnected;
      return true;
    }
    if (!sleep(kRetryPeriod)) break;
  }
  QZ_LOG_ERROR("wifi sta connect failed:%s", network.name.c_str());
  return false;
}

void UploadControl::leave_upload_mode(const Sleep& sleep) {
  upload_mode_ = false;
  status_.set({});
  sleep(kAnswerTime);
  if (network_.get()) {
    while (!radio_.restore_access_point()) {
      QZ_LOG_ERROR("wifi ap set error");
      if (!sleep(kRetryPeriod)) return;
    }
    QZ_LOG_INFO("wifi ap set success");
  }
  state_ = UploadState::kOff;
}

void UploadControl::check_station() {
  const bool connected = radio_.station_connected();
  station_status_ = connected ? StationStatus::kConnected : StationStatus::kNotConnected;
  QZ_LOG_INFO("wifi sta connect %s:%s", connected ? "success" : "failed",
              network_.get().value_or(wifi_station{}).name.c_str());
}

void UploadControl::upload_set_wifi_info(wifi_station network) {
  QZ_LOG_INFO("set wifi info ssid:%s", network.name.c_str());
  network_.set(std::move(network));
  QZ_LOG_INFO("upload net mode config:%d", static_cast<int>(UploadNetMode::kWifiStation));
  qz_platform_sal_publish(MSG_ID_UX_UPLOAD_NET_MODE, UploadNetMode::kWifiStation);
}

UploadNetMode UploadControl::upload_is_upload_net_mode() const {
  return network_.get() ? UploadNetMode::kWifiStation : UploadNetMode::kModem;
}

Result UploadControl::upload_mode_switch_start() {
  if (!upload_mode_) return request(ModeCommand::kEnter);
  QZ_LOG_INFO("already in upload mode");
  return kOk;
}

Result UploadControl::upload_mode_switch_exit() {
  if (upload_mode_) return request(ModeCommand::kLeave);
  QZ_LOG_INFO("not in upload mode");
  return kOk;
}

Result UploadControl::request(ModeCommand command) {
  if (auto none = ModeCommand::kNone; !pending_.compare_exchange_strong(none, command)) {
    QZ_LOG_ERROR("upload handle busy");
    return kErrFailed;
  }
  QZ_LOG_INFO("%s upload mode", command == ModeCommand::kEnter ? "start" : "exit");
  return kOk;
}

Result UploadControl::upload_project_action(UploadCommand command) {
  constexpr const char* kNames[] = {"start resume", "start new", "pause", "cancel"};
  const auto index = static_cast<std::size_t>(command);
  if (index >= std::size(kNames)) return kErrBadArgument;
  if (!upload_mode_) return kErrFailed;
  const auto credential = credential_.get();
  if (!credential && (command == UploadCommand::kResume || command == UploadCommand::kNew)) {
    QZ_LOG_ERROR("please set credential!");
    return kErrFailed;
  }
  if (command == UploadCommand::kCancel) pending_ = ModeCommand::kNone;

  UPLOAD_PROJECT_CMD_STRUCT record{.cmd = command};
  set_full_text(record.json, credential.value_or(""));
  QZ_LOG_INFO("upload project %s", kNames[index]);
  qz_platform_sal_publish(MSG_ID_UX_UPLOAD_PROJECT_CMD, record);
  return kOk;
}

void UploadControl::upload_update_uploading_status(const UPLOAD_PROJECT_STATUS_STRUCT& status) {
  status_.set(status);
  if (status.status == UploadStatus::kUploading || status.status == UploadStatus::kUploadingCam) {
    state_ = UploadState::kUploading;
  } else if (state_ == UploadState::kUploading) {
    state_ = upload_mode_ ? UploadState::kNetworkReady : UploadState::kOff;
  }
}

std::optional<UPLOAD_PROJECT_STATUS_STRUCT> UploadControl::upload_get_uploading_status() const {
  return upload_mode_ ? std::optional(status_.get()) : std::nullopt;
}

bool UploadControl::upload_heartbeat_detect_off_flag() const {
  constexpr std::uint64_t kGraceMs = 8000;
  return upload_mode_ && get_local_time_ms() - entered_at_ms_ > kGraceMs;
}

}  // namespace qz::ux
