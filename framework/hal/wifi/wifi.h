#pragma once

// The Wi-Fi module: an access point on wlan0 or a station on wlan1. The functions run the system's
// tools and wait for them; the caller sees to it that only one runs at a time.

#include <cstdint>
#include <string>

#include "framework/util/result.h"

namespace qz {

inline constexpr Result kErrWifiStop = 0x020E0300;
inline constexpr Result kErrWifiBadRecord = 0x020E0307;
inline constexpr Result kErrWifiInterface = 0x020E0308;
inline constexpr Result kErrWifiHostapd = 0x020E0309;
inline constexpr Result kErrWifiDhcpServer = 0x020E030A;
inline constexpr Result kErrWifiLoadDriver = 0x020E030B;
inline constexpr Result kErrWifiUnloadDriver = 0x020E030C;
inline constexpr Result kErrWifiSupplicant = 0x020E030F;
inline constexpr Result kErrWifiDhcpClient = 0x020E0310;
inline constexpr Result kErrWifiConfigFile = 0x020E0402;

inline constexpr const char* kHostapdConfigPath = "/etc/hostapd.conf";
inline constexpr const char* kDhcpServerConfigPath = "/etc/udhcpd/udhcpd_wlan0.conf";
inline constexpr const char* kStationConfigPath = "/etc/wpa_supplicant.conf";
inline constexpr const char* kAccessPointInterface = "wlan0";
inline constexpr const char* kStationInterface = "wlan1";
inline constexpr const char* kAccessPointAddress = "192.168.1.1";

inline constexpr std::uint32_t kWifiBand5GHz = 1;

struct wifi_driver {
  bool single_antenna = false;
  std::int32_t country_index = 0;
};

struct wifi_config {
  std::string name;
  std::string password;    // empty: an open network
  std::string address;     // empty: kAccessPointAddress
  std::uint32_t band = 0;  // kWifiBand5GHz, or else 2.4 GHz
  std::uint32_t channel = 0;
  std::uint32_t bandwidth = 0;  // 0 is 20 MHz, anything else 80 MHz where the channel allows it
};

struct wifi_station {
  std::string name;
  std::string password;  // empty: an open network
};

Result hal_wifi_load_driver(const wifi_driver& driver);

// Also kOk when the driver is not loaded.
Result hal_wifi_unload_driver();

// Replaces a running access point. kErrWifiBadRecord for an address that is none, and for a name
// or password with a control character.
Result hal_wifi_start_ap_mode(const wifi_config& config);
Result hal_wifi_stop_ap_mode();
bool hal_wifi_check_ap_mode();

// Replaces a running station. Does not wait for the connection.
Result hal_wifi_station_connect(const wifi_station& station);
Result hal_wifi_station_disconnect();

}  // namespace qz
