#pragma once

// The access point's settings file, `wifi_ap_conf`: one JSON object. qz_ux writes it for the user,
// and a technician may put one on the card, which then takes precedence at boot.

#include <filesystem>
#include <optional>

#include "framework/hal/wifi/defaults.h"

namespace qz {

inline constexpr const char* kWifiApConfPath = "/userconfig/wifi_ap.conf";
inline constexpr const char* kCardWifiConfPath = "/tfcard/wifi.conf";
inline constexpr const char* kWifiModuleType = "q3916-sw";

// Missing keys get their defaults. Nothing when the file is missing or holds no JSON object, and
// nothing (logged) when a name, password or address holds a control character or the address is
// not dotted IPv4: such a file is broken, as its text would end up in the daemons' settings.
std::optional<WifiSettings> read_wifi_ap_conf(const std::filesystem::path& path);

}  // namespace qz
