#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>

#include "framework/config/cfg_json.h"

namespace qz::ux {

inline constexpr const char* kWorkInfoPath = "/userconfig/work_info.json";
inline constexpr const char* kDeviceInfoPath = "/userconfig/device_info.json";
inline constexpr const char* kGnssConfigPath = "/userconfig/gnss_config.json";

// As production wrote it.
struct DeviceInfo {
  std::string type;
  std::uint8_t type_enum = 0;
  std::uint16_t nav_sys_model = 0;
  std::uint32_t slip_ring_life_s = 0;
  std::string algorithm;
};

struct WorkInfo {
  double total_work_time_s = 0;
  double total_mileage = 0;
  double slip_ring_work_time_s = 0;
};

enum class GnssSetting {
  kAngleMask,   // degrees
  kRtkTimeout,  // seconds
  kPosDiv,      // this and the rest are output dividers
  kGgaDiv,
  kRmcDiv,
  kGllDiv,
  kGstDiv,
  kVtgDiv,
  kZdaDiv,
  kGbsDiv,
  kGrsDiv,
  kGsvDiv,
  kGsaDiv,
};

// The service's files under /userconfig. A missing key, and a file that is not open, read as zero
// or empty. Thread-safe.
class Settings {
 public:
  // Creates the GNSS settings when they are missing or damaged.
  Result ux_cfg_init();

  DeviceInfo device_info() const;
  std::uint32_t ux_cfg_get_key_num() const;
  std::int32_t ux_cfg_get_key_long_press_time(std::size_t key) const;  // microseconds

  // The functions that change the counters also save them, with a digest and a backup.
  WorkInfo work_info() const;
  Result add_project(double seconds, double mileage);
  Result ux_work_info_reset();
  Result ux_cfg_set_slipring_work_time(double seconds);
  // A device from before the slip ring had a counter starts it at the total working time.
  void init_slip_ring_once();

  // Nothing, and kErrNotReady, while the GNSS settings are not open. Setting saves at once.
  std::optional<std::int32_t> ux_cfg_get_gnss_user_cfg(GnssSetting setting) const;
  Result ux_cfg_set_gnss_user_cfg(GnssSetting setting, double value);

 private:
  using Values = std::initializer_list<std::pair<const char*, double>>;

  void open_gnss_settings();
  bool create_gnss_settings();
  Result save_work_info(Values values);
  Result ux_cfg_sync();

  mutable std::mutex mutex_;
  cfg_json_handle ux_;
  cfg_json_handle work_;
  cfg_json_handle device_;
  cfg_json_handle gnss_;
  bool gnss_ready_ = false;
};

}  // namespace qz::ux
