#include <cstring>

#include "framework/bus/bus.h"
#include "framework/config/cfg_json.h"
#include "framework/log/log.h"
#include "framework/util/text.h"
#include "messages/events.h"
#include "messages/status.h"
#include "services/qz_core/ftest/ft_slam.h"

namespace qz::ftest {
namespace {

constexpr const char* kSignedFile = "/config/hw/part";
constexpr const char* kSignedFileCertificate = "/userconfig/hw/part.crt";
constexpr std::size_t kCameraPathChars = 125;
constexpr std::uint8_t kMaxCamera = 3;

void publish_ft_cmd(std::int32_t event, std::uint8_t cmd, std::uint8_t param1,
                    std::string_view param2 = {}) {
  FT_CMD_STRUCT record{};
  record.cmd = cmd;
  record.param1 = param1;
  set_text(record.param2, param2);
  qz_platform_sal_publish(event, record);
}

}  // namespace

// The bus

void SlamLink::slam_msg_factory_set(bool on) {
  publish_ft_cmd(MSG_ID_FT_SET, FT_SET_FACTORY_MODE, on ? 1 : 0);
}

void SlamLink::slam_msg_ft_scene_set(std::uint8_t scene) {
  publish_ft_cmd(MSG_ID_FT_SET, FT_SET_SCENE, scene);
}

void SlamLink::slam_msg_cam_start(std::uint8_t camera, std::string_view path) {
  if (camera > kMaxCamera || path.empty()) {
    QZ_LOG_ERROR("slam_msg_cam_start:parm error!");
    return;
  }
  publish_ft_cmd(MSG_ID_FT_CAM_CMD, FT_CAM_START, camera, path.substr(0, kCameraPathChars));
}

void SlamLink::slam_msg_cam_stop(std::uint8_t camera) {
  if (camera > kMaxCamera) {
    QZ_LOG_ERROR("slam_cam_stop:parm error!");
    return;
  }
  publish_ft_cmd(MSG_ID_FT_CAM_CMD, FT_CAM_STOP, camera);
}

void SlamLink::slam_msg_cam_photoshot(std::uint8_t camera) {
  if (camera > kMaxCamera) {
    QZ_LOG_ERROR("slam_cam_photoshot:parm error!");
    return;
  }
  publish_ft_cmd(MSG_ID_FT_CAM_CMD, FT_CAM_PHOTO, camera);
}

void SlamLink::slam_msg_motor_run(std::uint16_t speed, std::uint16_t value) {
  FT_CMD_STRUCT record{};
  record.cmd = FT_MOTOR_RUN;
  auto* bytes = reinterpret_cast<std::uint8_t*>(&record);
  store_le<std::uint16_t>(bytes + 1, speed);
  store_le<std::uint16_t>(bytes + 3, value);
  qz_platform_sal_publish(MSG_ID_FT_MOTOR_CMD, record);
}

void SlamLink::slam_msg_motor_stop() { publish_ft_cmd(MSG_ID_FT_MOTOR_CMD, FT_MOTOR_STOP, 0); }

void SlamLink::slam_msg_get_laser_info() { publish_ft_cmd(MSG_ID_FT_LASER_CMD, 0, 0); }

void SlamLink::slam_msg_ux_cmd(FtUxCommand cmd, std::int32_t value) {
  qz_platform_sal_publish(MSG_ID_FT_UX_CMD, FT_UX_CMD_STRUCT{.cmd = cmd, .value = value});
}

void SlamLink::slam_msg_sys_shutdown() {
  qz_platform_sal_publish(MSG_ID_SOFTWARE_SHUTDOWN, FT_CMD_STRUCT{});
  QZ_LOG_INFO("#action-power# cmd:software shutdown");
}

void SlamLink::slam_msg_ft_cam_cmd_ack(ByteView payload) {
  QZ_LOG_INFO("slam_msg_ft_cam_cmd_ack");
  const auto ack = record_from<FT_CAM_CMD_ACK_STRUCT>(payload);
  if (!ack || !waiting_for(kAckCamera)) return;
  QZ_LOG_INFO("cam cmd ack:cmd:%d,ret:%d", ack->cmd, ack->result);
  release(ack->result);
}

void SlamLink::slam_msg_ft_laser_cmd_ack(ByteView payload) {
  QZ_LOG_INFO("slam_msg_ft_laser_cmd_ack");
  // The lidar's fields end at byte 106.
  constexpr std::size_t kUsedBytes = 107;
  if (payload.size() < kUsedBytes || !waiting_for(kAckLaser)) return;
  FT_LASER_CMD_ACK_STRUCT ack{};
  std::memcpy(static_cast<void*>(&ack), payload.data(), kUsedBytes);
  QZ_LOG_INFO("laser cmd ack:cmd:%d", ack.cmd);
  if (ack.cmd == 0) {
    const std::lock_guard lock(cache_mutex_);
    cache_.laser_info = ack;
  }
  release();
}

void SlamLink::slam_msg_ft_motor_cmd_ack(ByteView payload) {
  QZ_LOG_INFO("slam_msg_ft_motor_cmd_ack");
  const auto ack = record_from<FT_MOTOR_CMD_ACK_STRUCT>(payload);
  if (!ack || !waiting_for(kAckMotor)) return;
  QZ_LOG_INFO("motor cmd ack:cmd:%d,ret:%d", ack->cmd, ack->result);
  release(ack->result);
}

void SlamLink::slam_msg_ft_ux_cmd_ack(ByteView payload) {
  QZ_LOG_INFO("slam_msg_ft_ux_cmd_ack");
  const auto ack = record_from<FT_UX_CMD_STRUCT>(payload);
  if (!ack || !waiting_for(kAckUx)) return;
  switch (ack->cmd) {
    case FtUxCommand::kGetShutdownTimer:
    case FtUxCommand::kGetProjectStopTimer:
      data_.ack_result.store(ack->value, std::memory_order_relaxed);
      break;
    case FtUxCommand::kSetShutdownTimer:
    case FtUxCommand::kCancelShutdownTimer:
    case FtUxCommand::kSetProjectStopTimer:
    case FtUxCommand::kCancelProjectStopTimer:
    case FtUxCommand::kResetWorkInfo:
    case FtUxCommand::kSetSlipRingWorkTime:
      data_.ack_result.store(ack->value & 0xFF, std::memory_order_relaxed);
      break;
    default:
      QZ_LOG_ERROR("unknown ft ux cmd ack");
  }
  release();
}

void SlamLink::slam_msg_pwr_notify(ByteView payload) {
  // The battery fields end at byte 63.
  constexpr std::size_t kUsedBytes = 64;
  if (payload.size() < kUsedBytes) return;
  PWR_NOTIFY_STRUCT record{};
  std::memcpy(static_cast<void*>(&record), payload.data(), kUsedBytes);
  const std::lock_guard lock(cache_mutex_);
  pwr_ = record;
}

void SlamLink::slam_msg_nav_notify(ByteView payload) {
  constexpr std::size_t kImuTypeAt = offsetof(NAV_NOTIFY_STRUCT, imuType);
  if (payload.size() <= kImuTypeAt) return;
  const std::lock_guard lock(cache_mutex_);
  cache_.imu_model = payload[kImuTypeAt];
}

// Getters

Result SlamLink::slam_get_device_name(std::string& out) const {
  const std::optional<std::string> name = cfg_json_get_string(device_info_, "devType");
  if (!name) return kErrFailed;
  out = *name;
  return kOk;
}

Result SlamLink::slam_get_algorithm_type(std::string& out) const {
  cfg_json_handle file;
  const Result opened = cfg_json_init(file, kDeviceInfoPath, kDeviceInfoSection);
  if (opened != kOk) return opened;
  const std::optional<std::string> algorithm = cfg_json_get_string(file, "algorithm");
  if (!algorithm) {
    QZ_LOG_ERROR("get algorithm type error");
    return kErrFailed;
  }
  out = *algorithm;
  return kOk;
}

std::uint8_t SlamLink::slam_get_custom_web_value() const {
  if (!device_info_open_) QZ_LOG_ERROR("dev name read error");
  return cfg_json_get_integer<std::uint8_t>(device_info_, "customWeb");
}

Result SlamLink::slam_get_sig_file_path_by_index(int index, std::filesystem::path& out) {
  if (index != 0) return kErrBadArgument;
  out = kSignedFile;
  return kOk;
}

Result SlamLink::slam_get_sig_cer_path_by_index(int index, std::filesystem::path& out) {
  if (index != 0) return kErrBadArgument;
  out = kSignedFileCertificate;
  return kOk;
}

}  // namespace qz::ftest
