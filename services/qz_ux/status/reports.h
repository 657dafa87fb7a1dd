#pragma once

#include <cstdint>
#include <string>

#include "framework/util/guarded.h"
#include "messages/power.h"
#include "messages/status.h"

namespace qz::ux {

// The latest that the other services have said about themselves.
struct Reports {
  void take(const NAV_NOTIFY_STRUCT& record);
  void take(const PWR_NOTIFY_STRUCT& record);
  void take(const LSLAM_NOTIFY_STRUCT& record);
  void take(const MOTOR_NOTIFY_STRUCT& record);

  // The level with 0 for unknown.
  std::int8_t ux_bat_eq_get() const { return battery_level == -1 ? 0 : battery_level; }

  // Whether the battery is too low to last through the generation of a map.
  bool ux_large_battery_low_soc_for_fast_stop() const;

  std::int8_t battery_level = -1;  // per cent
  PowerSupply power_supply = PowerSupply::kUnknown;
  std::uint8_t battery_count_down = 0;

  std::uint32_t nav_error_word = 0;
  std::int8_t imu_temp = 0;
  std::uint8_t imu_calib_state = 0;
  std::uint32_t mcu_fw_version = 0;
  std::string gnss_model;
  std::string gnss_fw_version;
  std::uint8_t rtk_env_status = 0;  // 1 when qz_nav says 0

  std::uint32_t motor_error_word = 0;
  std::uint32_t motor_fw_version = 0;

  std::uint8_t ctrl_point_state = 0;
  std::uint8_t slam_lib_error = 0;
  std::uint32_t slam_progress = 0;  // per cent
  std::uint32_t slam_remain_time_s = 0;
  std::int32_t slam_status = 0;
  CloudPreviewStatus cloud_preview = CloudPreviewStatus::kNone;
  std::string lidar_sn;
  // The SLAM service reports a failed start until it takes the next one; each report that begins
  // counts once.
  bool slam_start_failed = false;
  std::uint32_t slam_start_failures = 0;

  std::uint8_t net_status = 0;
};

using ReportStore = Guarded<Reports>;

const char* ux_get_power_mode_string(PowerSupply supply);

inline bool is_final(CloudPreviewStatus status) {
  return status == CloudPreviewStatus::kFinished || status == CloudPreviewStatus::kFailed;
}

}  // namespace qz::ux
