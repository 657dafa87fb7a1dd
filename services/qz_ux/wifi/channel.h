#pragma once

// The access point's channel: by country, or as the user has fixed it.

#include <filesystem>
#include <optional>
#include <string>

#include "services/qz_ux/wifi/radio.h"

namespace qz::ux {

inline constexpr const char* kUserWifiConfigPath = "/tfcard/usr_wifi_cfg.conf";

constexpr bool is_5ghz_channel(int channel) { return channel >= 36 && channel <= 165; }

// Keeps the default access point under the rules of the country that the device is in.
class CountryFollower {
 public:
  CountryFollower(Radio& radio, std::int32_t country_index)
      : radio_(radio), current_(country_index) {}

  // Takes the geofence's country code. After a failure, the next call tries again.
  void follow(std::int32_t country_code);

 private:
  Radio& radio_;
  std::int32_t current_;
};

// The number in the file's first line that begins "channel=", or "subnet="; else -1.
int ux_read_wifi_channel(const std::filesystem::path& path);
int ux_read_wifi_subnet(const std::filesystem::path& path);

// From the running access point's configuration; nothing when that cannot be read.
std::optional<std::string> ux_get_wifi_ssid();

// Takes effect with the next ux_wifi_restart().
Result ux_set_sys_wifi_channel(int channel);
void ux_wifi_restart();

Result ux_usr_wifi_cfg_make(int channel);
void ux_usr_wifi_cfg_delete();

}  // namespace qz::ux
