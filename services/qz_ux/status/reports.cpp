#include "services/qz_ux/status/reports.h"

#include <utility>

#include "framework/log/log.h"
#include "framework/util/bytes.h"

namespace qz::ux {
namespace {

constexpr int kFastStopBatteryLevel = 9;

PowerSupply supply_of(const PWR_NOTIFY_STRUCT& record) {
  if (record.count_down != 0) return PowerSupply::kCapacity;
  return record.power_supply < PowerSupply::kCapacity ? record.power_supply : PowerSupply::kUnknown;
}

void log_record(const char* service, const char (&version)[20], std::uint32_t error_word) {
  QZ_LOG_DEBUG("%s notify processVersion: %.20s, processErrcode: 0x%08x", service, version,
               error_word);
}

}  // namespace

void Reports::take(const NAV_NOTIFY_STRUCT& record) {
  log_record("nav", record.processVersion, record.processErrcode);
  nav_error_word = record.processErrcode;
  imu_temp = record.imuTemp;
  imu_calib_state = record.imuCalibFlag;
  mcu_fw_version = load_le<std::uint32_t>(record.mcuVersion);
  gnss_model = text_of(record.gnssModel).substr(0, sizeof record.gnssModel - 1);
  gnss_fw_version = text_of(record.gnssVersion).substr(0, sizeof record.gnssVersion - 1);
}

void Reports::take(const PWR_NOTIFY_STRUCT& record) {
  QZ_LOG_DEBUG("pwr_mng notify processErrcode: 0x%08x", record.processErrcode);
  if (const PowerSupply supply = supply_of(record); std::exchange(power_supply, supply) != supply) {
    QZ_LOG_INFO("#state-power# power supply is %s", ux_get_power_mode_string(supply));
  }
  if (std::exchange(battery_count_down, record.count_down) != record.count_down) {
    QZ_LOG_INFO("battery count down: %u", battery_count_down);
  }
  if (std::exchange(battery_level, record.battery_level) != record.battery_level) {
    QZ_LOG_INFO("#state-bat# bat eq level:%d", battery_level);
  }
}

void Reports::take(const LSLAM_NOTIFY_STRUCT& record) {
  log_record("laser", record.processVersion, record.processErrcode);
  ctrl_point_state = record.ctrlPointState;
  slam_lib_error = record.solverErrorCode;
  if (record.progress != 0) slam_progress = record.progress;
  slam_remain_time_s = record.remainTime;
  lidar_sn = text_of(record.lidarSn);
  const bool start_failed = (record.processErrcode & LASER_ERR_PROJECT_START) != 0;
  if (start_failed && !std::exchange(slam_start_failed, true)) ++slam_start_failures;
  slam_start_failed = start_failed;
  if (record.checkCloudPreviewStatus != CloudPreviewStatus::kNone) {
    cloud_preview = record.checkCloudPreviewStatus;
    QZ_LOG_INFO("notify->param.slamLaserParam.checkCloudPreviewStatus = %d",
                static_cast<int>(cloud_preview));
  }
}

void Reports::take(const MOTOR_NOTIFY_STRUCT& record) {
  log_record("motor", record.processVersion, record.processErrcode);
  motor_error_word = record.processErrcode;
  motor_fw_version = load_le<std::uint32_t>(record.firmwareVersion);
}

bool Reports::ux_large_battery_low_soc_for_fast_stop() const {
  return power_supply == PowerSupply::kLargeBattery && battery_level >= 0 &&
         battery_level <= kFastStopBatteryLevel;
}

const char* ux_get_power_mode_string(PowerSupply supply) {
  constexpr const char* kNames[] = {"unknown", "large_battery", "em_direct", "em_pd", "capacity"};
  const auto index = static_cast<std::size_t>(supply);
  return kNames[index < std::size(kNames) ? index : 0];
}

}  // namespace qz::ux
