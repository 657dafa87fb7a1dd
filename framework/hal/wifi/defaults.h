#pragma once

// The access point of a device whose user has set nothing. The functions read the part record, so
// qz_sys_config_detect comes first.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "framework/hal/wifi/wifi.h"

namespace qz {

inline constexpr const char* kFenceRecordPath = "/userconfig/run/efence";

// A country index is an ISO 3166-1 numeric code, or this value of our own.
inline constexpr std::int32_t kCountryDefault = 9901;
inline constexpr std::int32_t kCountryUnitedStates = 840;

inline constexpr std::uint32_t kLowerWifiChannel = 36;
inline constexpr std::uint32_t kUpperWifiChannel = 149;

// Characters 2 to 5 and 10 to 12 of a serial number; nothing unless it has 12.
std::optional<std::string> serial_short_form(std::string_view serial);

// "SLAM-" and the short form. It also names the Bluetooth adapter.
std::string get_wifi_name();

// 1 for a single antenna, 0 for two.
int get_antenna_type();

std::int32_t get_country_index_from_part_region();

// From the part record on a device without GNSS, else from the fence record.
std::int32_t get_country_index();

std::uint32_t get_wifi_channel(std::int32_t country_index);

struct WifiSettings {
  wifi_driver driver;
  wifi_config access_point;
};

// An open network on 5 GHz.
WifiSettings default_wifi_settings(std::int32_t country_index);

}  // namespace qz
