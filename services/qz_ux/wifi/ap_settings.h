#pragma once

// The user's settings of the access point. They take effect when it is next started.

#include <cstdint>
#include <optional>
#include <string>

namespace qz::ux {

struct ApParameters {
  std::string ssid;      // cannot be set
  std::string password;  // empty, or 8 to 31 characters
  std::uint8_t channel = 0;
  std::uint8_t band = 0;
  std::uint8_t bandwidth = 0;
};

// The defaults when the user has set nothing; nothing when the file is damaged.
std::optional<ApParameters> get_wifi_ap_parameter();

// After a failure the file is as it was.
[[nodiscard]] bool set_wifi_ap_parameter(const ApParameters& parameters);
[[nodiscard]] bool reset_wifi_ap_parameter();

// As the interface reports it, line end included.
std::optional<std::string> get_wifi_ap_mac_address();

}  // namespace qz::ux
