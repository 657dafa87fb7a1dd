#include "services/qz_ux/wifi/ap_settings.h"

#include <nlohmann/json.hpp>

#include "framework/config/cfg_json.h"
#include "framework/hal/wifi/ap_conf.h"
#include "framework/hal/wifi/daemon_config.h"
#include "framework/log/log.h"
#include "framework/util/files.h"
#include "services/qz_ux/storage/folder.h"

namespace qz::ux {
namespace {

using Json = nlohmann::ordered_json;

constexpr mode_t kOwnerOnly = 0600;
constexpr std::uint8_t kDefaultBandwidth = 2;

bool is_usable_password(const std::string& password) {
  return password.empty() ||
         (password.size() >= 8 && password.size() <= 31 && !has_control_character(password));
}

Json create_wifi_ap_config() {
  return {{"AntennaType", get_antenna_type() == 1 ? "single" : "dual"},
          {"CountryIndex", get_country_index()},
          {"ModuleType", kWifiModuleType},
          {"WifiName", get_wifi_name()},
          {"WifiPassword", ""},
          {"WifiIp", kAccessPointAddress},
          {"WifiBand", kWifiBand5GHz},
          {"WifiChannel", kLowerWifiChannel},
          {"WifiBandwidth", kDefaultBandwidth}};
}

}  // namespace

std::optional<ApParameters> get_wifi_ap_parameter() {
  if (!entry_exists(kWifiApConfPath)) {
    return ApParameters{get_wifi_name(), "", kLowerWifiChannel, kWifiBand5GHz, kDefaultBandwidth};
  }
  cfg_json_handle file;
  if (cfg_json_init(file, kWifiApConfPath, "") != kOk) {
    QZ_LOG_ERROR("parson_parse_file err. Path = %s", kWifiApConfPath);
    return std::nullopt;
  }
  const ApParameters found{cfg_json_get_string(file, "WifiName").value_or(""),
                           cfg_json_get_string(file, "WifiPassword").value_or(""),
                           cfg_json_get_integer<std::uint8_t>(file, "WifiChannel"),
                           cfg_json_get_integer<std::uint8_t>(file, "WifiBand"),
                           cfg_json_get_integer<std::uint8_t>(file, "WifiBandwidth")};
  QZ_LOG_INFO("get wifi ap parameter ssid:%s, channel:%u, band:%u, bandwidth:%u",
              found.ssid.c_str(), found.channel, found.band, found.bandwidth);
  return found;
}

bool set_wifi_ap_parameter(const ApParameters& parameters) {
  QZ_LOG_INFO("set wifi ap parameter channel:%u, band:%u, bandwidth:%u", parameters.channel,
              parameters.band, parameters.bandwidth);
  if (!is_usable_password(parameters.password)) {
    QZ_LOG_ERROR("an access point's password is empty or 8 to 31 printable characters");
    return false;
  }
  const auto stored = read_file(kWifiApConfPath);
  Json config = stored ? Json::parse(*stored, nullptr, /*allow_exceptions=*/false,
                                     /*ignore_comments=*/true)
                       : create_wifi_ap_config();
  if (!config.is_object()) {
    QZ_LOG_ERROR("parson_parse_file err. Path = %s", kWifiApConfPath);
    return false;
  }
  config["WifiPassword"] = parameters.password;
  config["WifiBand"] = parameters.band;
  config["WifiChannel"] = parameters.channel;
  config["WifiBandwidth"] = parameters.bandwidth;
  try {
    if (replace_file(kWifiApConfPath, config.dump(4) + '\n', kOwnerOnly)) return true;
  } catch (const Json::type_error&) {
    // The password is not UTF-8. The exception's text would show some of it.
  }
  QZ_LOG_ERROR("parson_serialize_to_file_pretty failed");
  return false;
}

bool reset_wifi_ap_parameter() {
  if (!entry_exists(kWifiApConfPath)) {
    QZ_LOG_INFO("AP config file %s not exist, no need to delete!", kWifiApConfPath);
    return true;
  }
  QZ_LOG_INFO("Try to delete AP config file: %s", kWifiApConfPath);
  if (::unlink(kWifiApConfPath) != 0) {
    QZ_LOG_ERROR("Failed to execute rm command! errno=%d, msg=%m", errno);
    return false;
  }
  QZ_LOG_INFO("AP config file %s deleted successfully!", kWifiApConfPath);
  return true;
}

std::optional<std::string> get_wifi_ap_mac_address() {
  constexpr const char* kAddressNode = "/sys/class/net/wlan0/address";
  const auto address = read_file(kAddressNode);
  if (address) {
    QZ_LOG_INFO("get wifi ap mac address: %s", address->c_str());
  } else {
    QZ_LOG_ERROR("Failed to open file %s", kAddressNode);
  }
  return address;
}

}  // namespace qz::ux
