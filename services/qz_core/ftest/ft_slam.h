#pragma once

// The factory test's side of the other services: a MAVLink client of qz_ux's app link while the
// device is in factory mode, the factory-test bus events and their answers, the device status they
// bring, and the TF-card write-speed test.
//
// A command handler waits for one answer at a time: it calls expect(kind), sends its request and
// waits with wait_flag_clear on ack_wait. The answering thread stores result and cache first and
// then clears ack_wait with release order; the handler reads them after it has seen it cleared.

#include <array>
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "framework/config/cfg_json.h"
#include "framework/link/tcp.h"
#include "framework/protocol/mavlink.h"
#include "framework/util/bytes.h"
#include "framework/util/result.h"
#include "messages/factory_test.h"
#include "messages/power.h"
#include "services/qz_core/ftest/ft_fun.h"

namespace qz::ftest {

inline constexpr Result kErrBusy = 0x01030008;
inline constexpr const char* kDeviceInfoPath = "/userconfig/device_info.json";
inline constexpr const char* kDeviceInfoSection = "deviceInfo";

// The answer that releases a wait.
enum AckType : std::uint32_t {
  kAckNone = 0,
  kAckSystemInfo = 1,   // slam_system_info, 8002
  kAckProjectCtrl = 2,  // slam_project_ctrl answer, 8003
  kAckStorage = 3,      // slam_storage_info, 8005
  kAckTfcardEmpty = 4,  // slam_tfcard_empty answer, 8006
  kAckReboot = 5,       // slam_request_reboot answer, 8017
  kAckShutdown = 6,     // slam_request_shutdown answer, 8027
  kAckCamera = 9,       // MSG_ID_FT_CAM_CMD_ACK
  kAckLaser = 10,       // MSG_ID_FT_LASER_CMD_ACK
  kAckMotor = 11,       // MSG_ID_FT_MOTOR_CMD_ACK
  kAckUx = 12,          // MSG_ID_FT_UX_CMD_ACK
  kAckHostTime = 14,    // slam_set_host_utc_time answer, 8051
};

inline constexpr std::array<const char*, 10> g_strSysStatus = {
    "initing", "ready",        "error",        "opening", "working",
    "closing", "pose_initing", "power off...", "preview", "unknown"};
inline constexpr std::uint8_t kSysStatusUnknown = 9;

// What the answers and status records bring.
struct SlamCache {
  std::string sn, pn, sw_ver, gnss_sw;
  std::uint32_t tf_total = 0, tf_used = 0, tf_free = 0;  // MiB
  FT_LASER_CMD_ACK_STRUCT laser_info{};
  std::uint32_t mcu1_sw = 0, mcu2_sw = 0;
  std::uint32_t sensors_health = 0;
  std::array<std::uint32_t, 10> error_code{};
  std::uint8_t model = 0;
  std::uint32_t slipring_work_time = 0, slipring_life = 0;
  std::uint16_t nav_sys_model = 0;
  std::string gnss_model;
  std::uint8_t imu_model = 0;
};

struct slam_data_obj {
  std::atomic<std::uint8_t> ack_wait{0};
  std::atomic<std::uint32_t> ack_type{kAckNone};
  std::atomic<std::int32_t> ack_result{0};
  std::atomic<std::uint8_t> factory_mode{0};
  std::atomic<std::uint8_t> link_up{0};
  std::atomic<std::uint8_t> sys_status{0};
};

enum class SpeedTestStatus : std::uint32_t {
  kUnstarted = 0,
  kRunning = 1,
  kPassed = 2,
  kFailed = 3,
  kCancelled = 4
};

struct SpeedTestReport {
  SpeedTestStatus status = SpeedTestStatus::kUnstarted;
  double speed = 0;    // MiB/s, only once passed
  double percent = 0;  // 100 once passed
};

class SlamLink {
 public:
  explicit SlamLink(SftpView& sftp);
  ~SlamLink();
  SlamLink(const SlamLink&) = delete;
  SlamLink& operator=(const SlamLink&) = delete;

  // Opens the device information file (a failure is only logged) and starts the link threads.
  int slam_init();

  slam_data_obj& slam_get_slam_data_obj() { return data_; }
  SlamCache cache() const;
  PWR_NOTIFY_STRUCT slam_get_pwr_info() const;

  // Marks a request of that kind as waiting: first the kind, then the mark.
  void expect(AckType type);

  // Factory mode. Entering sets the byte, on which the monitor connects; once the link is up,
  // enter_factory_mode_done offers the SFTP view and tells the services (false when the mode was
  // left meanwhile). Leaving undoes what was done, from whichever thread leaves.
  void begin_factory_mode();
  bool enter_factory_mode_done();
  void leave_factory_mode();

  // App-link requests; 0, or -1 (logged) when the message could not be sent.
  int slam_mavlink_project_ctrl(std::uint8_t cmd, std::uint8_t scene, std::string_view name);
  int slam_mavlink_msg_request(std::uint16_t id);
  int slam_mavlink_msg_request_reboot();
  int slam_mavlink_msg_request_shutdown();
  int slam_mavlink_set_host_utc_time(double seconds);
  int slam_mavlink_msg_tfcard_empty();

  // Bus requests.
  void slam_msg_factory_set(bool on);
  void slam_msg_ft_scene_set(std::uint8_t scene);
  void slam_msg_cam_start(std::uint8_t camera, std::string_view path);
  void slam_msg_cam_stop(std::uint8_t camera);
  void slam_msg_cam_photoshot(std::uint8_t camera);
  void slam_msg_motor_run(std::uint16_t speed, std::uint16_t value);
  void slam_msg_motor_stop();
  void slam_msg_get_laser_info();
  void slam_msg_ux_cmd(FtUxCommand cmd, std::int32_t value);
  void slam_msg_sys_shutdown();

  // Bus answers and status records. A payload shorter than its record is ignored.
  void slam_msg_ft_cam_cmd_ack(ByteView payload);
  void slam_msg_ft_laser_cmd_ack(ByteView payload);
  void slam_msg_ft_motor_cmd_ack(ByteView payload);
  void slam_msg_ft_ux_cmd_ack(ByteView payload);
  void slam_msg_pwr_notify(ByteView payload);
  void slam_msg_nav_notify(ByteView payload);

  // Fed by the link's receive thread; public so that a test can drive it.
  void slam_parse_mavlink(ByteView bytes);

  // "devType" of the device information file as loaded at the start.
  Result slam_get_device_name(std::string& out) const;
  // "algorithm", read afresh.
  Result slam_get_algorithm_type(std::string& out) const;
  // "customWeb" as loaded at the start, 0 when absent.
  std::uint8_t slam_get_custom_web_value() const;
  static Result slam_get_sig_file_path_by_index(int index, std::filesystem::path& out);
  static Result slam_get_sig_cer_path_by_index(int index, std::filesystem::path& out);

  // The TF-card write test: block_mib 1 to 512, count at least 1, at most 10240 MiB in all.
  Result slam_tfcard_speed_test_start(std::uint32_t block_mib, std::uint32_t count);
  void slam_tfcard_speed_test_cancel();
  SpeedTestReport slam_tfcard_speed_test_get_status() const;

 private:
  struct Connection;
  struct SpeedTest;

  void slam_monitor_task(const std::stop_token& stop);
  void slam_net_recv_task(const std::stop_token& stop);
  bool slam_net_connect();
  void slam_net_close();
  std::shared_ptr<Connection> connection() const;
  int send_message(std::uint32_t id, ByteView payload, const char* error_text);
  template <typename Message>
  int send(const Message& message, const char* error_text);
  void dispatch(const MavlinkMessage& message);
  bool waiting_for(AckType type) const;
  void release(std::int32_t result);
  void release();
  void slam_tcard_speed_test_task(std::uint64_t block_size, std::uint32_t count);

  SftpView& sftp_;
  slam_data_obj data_;
  mutable std::mutex cache_mutex_;
  SlamCache cache_;
  PWR_NOTIFY_STRUCT pwr_{};

  cfg_json_handle device_info_;
  bool device_info_open_ = false;

  std::mutex mode_mutex_;
  bool told_ = false;

  mutable std::mutex link_mutex_;
  std::shared_ptr<Connection> connection_;
  std::atomic<std::uint8_t> connected_{0};
  std::atomic<std::uint64_t> last_status_ms_{0};
  std::uint64_t last_heartbeat_ms_ = 0;
  MavlinkChannel channel_;
  MavlinkDecoder decoder_;

  std::unique_ptr<SpeedTest> speed_test_;

  std::jthread monitor_;
  std::jthread receiver_;
};

}  // namespace qz::ftest
