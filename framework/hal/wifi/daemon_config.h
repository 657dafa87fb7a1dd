#pragma once

// The texts of the Wi-Fi daemons' configuration files. No name or password can add a setting.

#include <optional>
#include <string>
#include <string_view>

#include "framework/hal/wifi/wifi.h"

namespace qz {

bool has_control_character(std::string_view text);

// Four decimal numbers separated by dots.
bool is_ipv4_address(const std::string& text);

// The first line is "ssid=", which the factory test relies on. Nothing when the name is empty or
// when it or the password holds a control character.
std::optional<std::string> hostapd_config(const wifi_config& config);

std::string supplicant_config(const wifi_station& station);

}  // namespace qz
