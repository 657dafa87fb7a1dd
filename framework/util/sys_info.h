#pragma once

#include <array>
#include <cstdint>

#include "framework/util/result.h"

namespace qz {

inline constexpr std::size_t kCoreCount = 8;

struct SysInfo {
  std::uint64_t run_time_ms = 0;
  std::array<std::uint8_t, kCoreCount> cpu_usage_percent{};
  std::int8_t cpu_temperature_c = 0;
  std::array<std::uint32_t, kCoreCount> cpu_frequency_mhz{};
  std::uint32_t ram_total_mb = 0, ram_used_mb = 0;
  std::uint32_t emmc_total_mb = 0, emmc_used_mb = 0;      // /userdata
  std::uint32_t tfcard_total_mb = 0, tfcard_used_mb = 0;  // /tfcard
  std::int32_t eth_speed_mbps = 0;
  std::int32_t eth_carrier = 0;
};

// Refreshes the sample; what cannot be read stays as it was. CPU usage is that since the process's
// last call. The first call measures it over 100 ms.
void sys_info_get(SysInfo& sample);

// Whether /tfcard is a FUSE mount, as the exFAT driver makes it. kErrFailed when it cannot be told.
Result sys_tfcard_filesystem_type_check(bool& is_fuse);

}  // namespace qz
