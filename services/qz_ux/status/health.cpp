#include "services/qz_ux/status/health.h"

#include "framework/log/log.h"
#include "messages/status.h"

namespace qz::ux {
namespace {

using enum ErrorSource;

struct CodeRow {
  ErrorSource source;
  std::uint32_t bit;
  device_error_code code;
};

// Codes that appear together are listed to the app in the order of these rows.
constexpr CodeRow kCodes[] = {
    {kPower, 0x1, 20000},

    {kNav, NAV_ERR_IMU_INIT, 23200},
    {kNav, NAV_ERR_GNSS_ABNORMAL, 23000},
    {kNav, 0x8, 23400},
    {kNav, NAV_ERR_IMR_WRITE, 20006},
    {kNav, NAV_ERR_MCU_OFFLINE, 26000},
    {kNav, NAV_ERR_IMU_LINK, 26001},
    {kNav, NAV_ERR_IMU_FAULT, 23201},
    {kNav, NAV_ERR_IMU_OVER_RANGE, 23202},
    {kNav, NAV_ERR_IMU_DATA_QUALITY, 23203},

    {kMotor, 0x1, 24000},
    {kMotor, 0x2, 24001},
    {kMotor, 0x4, 24002},
    {kMotor, 0x10, 24003},
    {kMotor, 0x20, 24004},
    {kMotor, 0x40, 24005},
    {kMotor, 0x80, 24006},
    {kMotor, 0x200, 24007},
    {kMotor, 0x400, 24008},
    {kMotor, 0x800, 24009},

    {kCamera, CAMERA_ERR_NO_TIME_REFERENCE, 20001},
    {kCamera, CAMERA_ERR_INIT, 20002},
    {kCamera, CAMERA_ERR_CAMERA1, 22000},
    {kCamera, CAMERA_ERR_CAMERA2, 22100},
    {kCamera, 0x8, 22200},
    {kCamera, CAMERA_ERR_MODEL_MISSING, 22001},
    {kCamera, 0x200, 22101},
    {kCamera, 0x400, 22201},

    {kLaser, LASER_ERR_NOT_CONNECTED, 21000},
    {kLaser, LASER_ERR_NOT_SYNCHRONISED, 21001},
    {kLaser, LASER_ERR_CALIBRATION_MISSING, 21002},
    {kLaser, LASER_ERR_PROJECT_START, 21003},
    {kLaser, LASER_ERR_PACKET_STREAM, 21004},
    {kLaser, LASER_ERR_PACKET_WRITE_TIMEOUT, 20005},
    {kLaser, LASER_ERR_SLAM_DEGRADED, 25002},
    {kLaser, LASER_ERR_WINDOW_DIRTY, 21005},
    {kLaser, LASER_ERR_SLAM_INIT, 25000},
    {kLaser, LASER_ERR_SLAM_COLLAPSE, 25001},

    {kUx, kCardMissing, 20003},
    {kUx, kCardFull, 20004},
    {kUx, kCardFileSystem, 20007},
    {kUx, 0x40, 20009},
    {kUx, kCardIoError, 20010},
};

struct SensorRow {
  ErrorSource source;
  std::uint32_t faults;  // any of these error bits
  std::uint32_t sensor;
};

constexpr std::uint32_t kEveryCamera = CAMERA_ERR_NO_TIME_REFERENCE | CAMERA_ERR_INIT;

constexpr SensorRow kSensors[] = {
    {kLaser, LASER_ERR_NOT_CONNECTED | LASER_ERR_NOT_SYNCHRONISED | LASER_ERR_CALIBRATION_MISSING,
     0x01},
    {kNav, NAV_ERR_IMU_INIT, 0x02},
    {kNav, NAV_ERR_GNSS_ABNORMAL, 0x04},
    {kNav, 0x8, 0x08},
    {kCamera, kEveryCamera | 0x22, 0x10},
    {kCamera, kEveryCamera | 0x44, 0x20},
    {kCamera, kEveryCamera | 0x88, 0x40},
    {kPower, 0x1, 0x80},
};

struct ProcessRow {
  std::string_view name;
  std::uint32_t bit;
};

constexpr ProcessRow g_processMonitor[] = {
    {"qz_nav", 0x02},  {"qz_power", 0x04}, {"qz_motor", 0x08},  {"qz_camera", 0x10},
    {"qz_slam", 0x20}, {"qz_core", 0x40},  {"qz_upload", 0x80},
};

constexpr std::uint32_t kHiddenAtShutdown = 0x7E;

}  // namespace

std::optional<device_error_code> error_code_map_from_bit(ErrorSource source, std::uint32_t bit) {
  for (const CodeRow& row : kCodes) {
    if (row.source == source && row.bit == bit) return row.code;
  }
  return std::nullopt;
}

void Health::apply_error_word(ErrorSource source, std::uint32_t word) {
  follow_sensors(source, word);
  // An IMU beyond its range has poor data too; the user is told only the cause.
  if (source == kNav && (word & NAV_ERR_IMU_OVER_RANGE)) word &= ~NAV_ERR_IMU_DATA_QUALITY;
  for (const CodeRow& row : kCodes) {
    if (row.source == source) set_code(row.code, word & row.bit);
  }
}

void Health::follow_sensors(ErrorSource source, std::uint32_t word) {
  std::uint32_t faulty = 0, healthy = 0;
  for (const SensorRow& row : kSensors) {
    if (row.source == source) (word & row.faults ? faulty : healthy) |= row.sensor;
  }
  if (faulty != 0) ux_sys_sensor_health_status_clear_bit(faulty);
  ux_sys_sensor_health_status_set_bit(healthy);
}

void Health::set_own_error(UxError error, bool present) {
  if (const auto code = error_code_map_from_bit(kUx, error)) set_code(*code, present);
}

void Health::set_code(device_error_code code, bool present) {
  if (present) {
    codes_.error_code_set(code);
  } else {
    codes_.error_code_reset(code);
  }
}

void Health::system_err_code_set(std::string_view process) {
  for (const ProcessRow& row : g_processMonitor) {
    if (row.name != process) continue;
    ux_sys_error_code_set_bit(row.bit);
    show_error();
  }
}

bool Health::ux_sys_error_code_set_bit(std::uint32_t bit) {
  if (system_errors_.fetch_or(bit) & bit) return false;
  QZ_LOG_WARN("system new error set bit is 0x%x", bit);
  return true;
}

void Health::ux_sys_error_code_clear_bit(std::uint32_t bit) {
  if (system_errors_.fetch_and(~bit) & bit) QZ_LOG_WARN("system new error clear bit is 0x%x", bit);
}

std::uint32_t Health::ux_sys_error_code_get() const {
  if (device_.ready_debug) return 0;
  if (!device_.shutting_down) return system_errors_;
  QZ_LOG_INFO("ignore process crash at reboot/shutdown");
  return system_errors_ & ~kHiddenAtShutdown;
}

void Health::ux_sys_sensor_health_status_clear_bit(std::uint32_t sensors) {
  if (const std::uint32_t failed = healthy_sensors_.fetch_and(~sensors) & sensors) {
    QZ_LOG_WARN("system sensor health error bit is 0x%x", failed);
  }
  show_error();
}

void Health::ux_sys_sensor_health_status_set_bit(std::uint32_t sensors) {
  if (const std::uint32_t recovered = ~healthy_sensors_.fetch_or(sensors) & sensors) {
    QZ_LOG_WARN("system sensor health recover bit is 0x%x", recovered);
  }
}

void Health::show_error() {
  board_.show(device_.ux_project_running() ? LedStatus::kWorkError : LedStatus::kError);
}

}  // namespace qz::ux
