#include "services/qz_ux/wifi/radio.h"

#include <arpa/inet.h>
#include <ifaddrs.h>

#include <memory>
#include <thread>

#include "framework/hal/wifi/ap_conf.h"
#include "framework/log/log.h"
#include "framework/util/process.h"

namespace qz::ux {
namespace {

bool succeeded(const char* step, Result result) {
  if (result != kOk) QZ_LOG_ERROR("%s failed!", step);
  return result == kOk;
}

// The country and the antenna can be set only when the driver is loaded.
bool restart_as_access_point(const WifiSettings& settings) {
  constexpr std::chrono::seconds kInterfaceSettleTime{1};
  std::this_thread::sleep_for(kInterfaceSettleTime);
  return succeeded("hal_wifi_unload_driver", hal_wifi_unload_driver()) &&
         succeeded("hal_wifi_load_driver", hal_wifi_load_driver(settings.driver)) &&
         succeeded("hal_wifi_start_ap_mode", hal_wifi_start_ap_mode(settings.access_point));
}

bool upload_sta_is_connected(const char* interface) {
  const ProgramResult link = run_program_for_output({"iw", "dev", interface, "link"});
  return link.output.find("Connected to") != std::string::npos;
}

}  // namespace

std::optional<std::string> get_wlan_ip() {
  ifaddrs* first = nullptr;
  if (::getifaddrs(&first) != 0) return std::nullopt;
  const std::unique_ptr<ifaddrs, void (*)(ifaddrs*)> list(first, ::freeifaddrs);
  for (const ifaddrs* entry = first; entry; entry = entry->ifa_next) {
    if (!entry->ifa_addr || entry->ifa_addr->sa_family != AF_INET ||
        std::string_view(entry->ifa_name) != kStationInterface) {
      continue;
    }
    char text[INET_ADDRSTRLEN];
    const in_addr& address = reinterpret_cast<const sockaddr_in*>(entry->ifa_addr)->sin_addr;
    if (::inet_ntop(AF_INET, &address, text, sizeof text)) return text;
  }
  return std::nullopt;
}

bool Radio::start_station(const wifi_station& station) {
  const std::lock_guard lock(mutex_);
  if (hal_wifi_check_ap_mode() && hal_wifi_stop_ap_mode() != kOk) {
    QZ_LOG_ERROR("failed to stop ap mode");
    return false;
  }
  if (hal_wifi_station_connect(station) == kOk) return true;
  QZ_LOG_ERROR("failed to connect to wifi %s", station.name.c_str());
  return false;
}

bool Radio::station_connected() {
  return upload_sta_is_connected(kStationInterface) && get_wlan_ip().has_value();
}

bool Radio::restore_access_point() {
  const std::lock_guard lock(mutex_);
  QZ_LOG_INFO("start change wifi work mode...");
  const auto users = read_wifi_ap_conf(kWifiApConfPath);
  const bool restored =
      succeeded("hal_wifi_station_disconnect", hal_wifi_station_disconnect()) &&
      restart_as_access_point(users ? *users : default_wifi_settings(get_country_index()));
  if (restored) QZ_LOG_INFO("wifi ap mode switch success!!!");
  return restored;
}

bool Radio::move_to_country(std::int32_t country_index) {
  const std::lock_guard lock(mutex_);
  QZ_LOG_INFO("start change wifi channel...");
  const bool moved = succeeded("hal_wifi_stop_ap_mode", hal_wifi_stop_ap_mode()) &&
                     restart_as_access_point(default_wifi_settings(country_index));
  if (moved) QZ_LOG_INFO("wifi channel: %u", get_wifi_channel(country_index));
  return moved;
}

}  // namespace qz::ux
