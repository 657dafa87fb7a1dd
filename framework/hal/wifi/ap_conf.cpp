#include "framework/hal/wifi/ap_conf.h"

#include "framework/config/cfg_json.h"
#include "framework/hal/wifi/daemon_config.h"
#include "framework/log/log.h"

namespace qz {
namespace {

constexpr std::uint32_t kDefault2GHzChannel = 6;

wifi_driver read_driver(const cfg_json_handle& file) {
  const std::string antenna = cfg_json_get_string(file, "AntennaType").value_or("dual");
  if (antenna != "single" && antenna != "dual") {
    QZ_LOG_WARN("Unknown AntennaType: %s", antenna.c_str());
  }
  const std::string module = cfg_json_get_string(file, "ModuleType").value_or(kWifiModuleType);
  if (module != kWifiModuleType) QZ_LOG_WARN("Unknown ModuleType: %s", module.c_str());
  return {.single_antenna = antenna == "single",
          .country_index = cfg_json_get_integer<std::int32_t>(file, "CountryIndex")};
}

wifi_config read_access_point(const cfg_json_handle& file) {
  const auto number = [&](const char* key) {
    return cfg_json_get_integer<std::uint32_t>(file, key);
  };
  const bool five_ghz = number("WifiBand") == kWifiBand5GHz;
  const std::uint32_t channel = number("WifiChannel");
  const std::uint32_t bandwidth = number("WifiBandwidth");
  return {.name = cfg_json_get_string(file, "WifiName").value_or("default_wifi"),
          .password = cfg_json_get_string(file, "WifiPassword").value_or(""),
          .address = cfg_json_get_string(file, "WifiIp").value_or(kAccessPointAddress),
          .band = five_ghz ? kWifiBand5GHz : 0,
          .channel = channel != 0 ? channel : (five_ghz ? kLowerWifiChannel : kDefault2GHzChannel),
          .bandwidth = bandwidth <= 2 ? bandwidth : 0};
}

}  // namespace

std::optional<WifiSettings> read_wifi_ap_conf(const std::filesystem::path& path) {
  cfg_json_handle file;
  if (cfg_json_init(file, path, "") != kOk) return std::nullopt;
  WifiSettings settings{read_driver(file), read_access_point(file)};
  const wifi_config& access_point = settings.access_point;
  if (has_control_character(access_point.name + access_point.password + access_point.address) ||
      (!access_point.address.empty() && !is_ipv4_address(access_point.address))) {
    QZ_LOG_WARN("%s is broken: a text holds a control character, or the address is none",
                path.c_str());
    return std::nullopt;
  }
  return settings;
}

}  // namespace qz
