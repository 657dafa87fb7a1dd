#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <optional>
#include <thread>

#include "framework/util/guarded.h"
#include "messages/upload.h"
#include "services/qz_ux/wifi/radio.h"

namespace qz::ux {

enum class StationStatus { kConnected = 2, kNotConnected = 3, kError = 5 };

enum class UploadState { kOff = 0, kJoining = 1, kNetworkReady = 2, kUploading = 4 };

// Steers the upload service for the app. In upload mode the device uses the modem or, once the app
// has named a Wi-Fi network, gives up its access point to join that. Thread-safe.
class UploadControl {
 public:
  // Sleeps; false when the work is to be abandoned.
  using Sleep = std::function<bool(std::chrono::milliseconds)>;

  explicit UploadControl(Radio& radio) : radio_(radio) {}

  // Starts the thread that calls upload_cmd_pass again and again.
  void upload_init();

  // Carries out a pending change of mode, looks after the station and announces the mode.
  void upload_cmd_pass(const Sleep& sleep);

  void upload_set_wifi_info(wifi_station network);
  void upload_set_credential(std::string text) { credential_.set(std::move(text)); }

  // The change is only accepted here. kErrFailed while the previous one is still under way.
  Result upload_mode_switch_start();
  Result upload_mode_switch_exit();

  // kErrFailed outside upload mode, and for a start or a resumption without a credential.
  Result upload_project_action(UploadCommand command);

  void upload_update_uploading_status(const UPLOAD_PROJECT_STATUS_STRUCT& status);
  // Nothing outside upload mode.
  std::optional<UPLOAD_PROJECT_STATUS_STRUCT> upload_get_uploading_status() const;

  bool upload_is_upload_mode() const { return upload_mode_; }
  UploadNetMode upload_is_upload_net_mode() const;
  StationStatus upload_get_wifi_sta_status() const { return station_status_; }
  UploadState upload_get_upload_state() const { return state_; }

  // Whether upload mode has lasted so long that a client on the access point must be gone.
  bool upload_heartbeat_detect_off_flag() const;

 private:
  enum class ModeCommand { kNone, kEnter, kLeave };

  Result request(ModeCommand command);
  void enter_upload_mode(const Sleep& sleep);
  void leave_upload_mode(const Sleep& sleep);
  bool upload_set_wifi_sta(const wifi_station& network, const Sleep& sleep);
  void check_station();

  Radio& radio_;
  std::atomic<bool> upload_mode_ = false;
  std::atomic<ModeCommand> pending_ = ModeCommand::kNone;
  std::atomic<StationStatus> station_status_ = StationStatus::kNotConnected;
  std::atomic<UploadState> state_ = UploadState::kOff;
  std::atomic<std::uint64_t> entered_at_ms_ = 0;
  Guarded<std::optional<wifi_station>> network_;
  Guarded<std::optional<std::string>> credential_;
  Guarded<UPLOAD_PROJECT_STATUS_STRUCT> status_;
  std::jthread thread_;
};

}  // namespace qz::ux
