#pragma once

#include <mutex>
#include <optional>
#include <string>

#include "framework/hal/wifi/defaults.h"

namespace qz::ux {

// The first IPv4 address of the station's interface.
std::optional<std::string> get_wlan_ip();

// Changes what the Wi-Fi module does, one change at a time. Failures are logged.
class Radio {
 public:
  virtual ~Radio() = default;

  // Gives up the access point. Does not wait for the connection.
  virtual bool start_station(const wifi_station& station);

  // Associated, and with an address.
  virtual bool station_connected();

  // Ends the station and brings the access point back with the user's settings, or the defaults.
  virtual bool restore_access_point();

  // Restarts the default access point under another country's rules.
  virtual bool move_to_country(std::int32_t country_index);

 private:
  std::mutex mutex_;
};

}  // namespace qz::ux
