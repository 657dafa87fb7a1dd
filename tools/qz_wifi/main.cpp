// qz_wifi: brings up the access point at boot with the card's settings, the user's, or the
// device's defaults, then exits.
#include <cstdio>
#include <filesystem>
#include <optional>

#include "framework/config/part_info.h"
#include "framework/hal/wifi/ap_conf.h"
#include "framework/hal/wifi/wifi.h"

namespace {

using namespace qz;

enum class Source { kCard, kUser, kDefaults };

// The settings of one file; what is wrong with it is printed.
std::optional<WifiSettings> qz_wifi_config_detect(const std::filesystem::path& path) {
  auto settings = read_wifi_ap_conf(path);
  if (!settings && std::filesystem::exists(path)) {
    std::printf("parson_parse_file err. Path = %s\n", path.c_str());
  }
  return settings;
}

}  // namespace

int main() {
  constexpr int kFailure = -1;
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  const bool part_read = qz_sys_config_detect() == 0;
  if (!part_read) std::puts("qz_sys_config_detect failed!");

  Source source = Source::kCard;
  std::optional<WifiSettings> settings = qz_wifi_config_detect(kCardWifiConfPath);
  if (settings) {
    std::puts("qz_wifi_config_detect success!");
  } else if ((settings = qz_wifi_config_detect(kWifiApConfPath))) {
    source = Source::kUser;
    std::puts("qz_wifi_ap_config_detect success!");
  } else {
    source = Source::kDefaults;
    std::puts("qz_wifi_config_detect failed, use default config of wifi_ap.conf!");
    settings = default_wifi_settings(get_country_index());
  }

  if (source == Source::kUser) std::puts("qz_wifi_config_get_driver success!");
  if (hal_wifi_load_driver(settings->driver) != kOk) {
    std::puts("hal_wifi_load_driver failed!");
    return kFailure;
  }
  if (source == Source::kUser) std::puts("qz_wifi_config_get_config success!");
  if (hal_wifi_start_ap_mode(settings->access_point) != kOk) {
    std::puts("hal_wifi_start_ap_mode failed!");
    return kFailure;
  }
  return 0;
}
