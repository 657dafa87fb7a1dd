#include "services/qz_ux/wifi/channel.h"

#include "framework/log/log.h"
#include "framework/util/files.h"
#include "framework/util/text.h"
#include "services/qz_ux/common/board.h"

namespace qz::ux {
namespace {

constexpr std::string_view kChannelKey = "channel=";

int first_number_after(std::string_view key, const std::filesystem::path& path) {
  const auto text = read_file(path);
  if (!text) {
    QZ_LOG_INFO("access %s fault", path.c_str());
    return -1;
  }
  for (const std::string_view line : split(*text, '\n')) {
    if (line.starts_with(key)) return parse_number<int>(trim(line.substr(key.size()))).value_or(-1);
  }
  return -1;
}

}  // namespace

void CountryFollower::follow(std::int32_t country_code) {
  constexpr std::int32_t kChina = 156;
  const std::int32_t country = country_code == kChina ? kCountryDefault : country_code;
  if (country <= 0 || country == current_) return;
  QZ_LOG_INFO("country index: %d --> %d", current_, country);
  if (radio_.move_to_country(country)) current_ = country;
}

int ux_read_wifi_channel(const std::filesystem::path& path) {
  return first_number_after(kChannelKey, path);
}

int ux_read_wifi_subnet(const std::filesystem::path& path) {
  return first_number_after("subnet=", path);
}

std::optional<std::string> ux_get_wifi_ssid() {
  constexpr std::string_view kKey = "ssid=";
  const auto text = read_file(kHostapdConfigPath);
  if (!text) {
    QZ_LOG_ERROR("/etc/hostapd.conf open error!");
    return std::nullopt;
  }
  std::string ssid;
  for (const std::string_view line : split(*text, '\n')) {
    if (line.starts_with(kKey)) ssid = line.substr(0, line.find('\r')).substr(kKey.size());
  }
  return ssid;
}

Result ux_set_sys_wifi_channel(int channel) {
  constexpr mode_t kOwnerOnly = 0600;
  if (!is_5ghz_channel(channel)) {
    QZ_LOG_ERROR("wifi channel value:%d invalid", channel);
    return kErrFailed;
  }
  const auto before = read_file(kHostapdConfigPath);
  std::string after;
  if (before) {
    for (const std::string_view line : split(*before, '\n')) {
      after += line.starts_with(kChannelKey) ? format("channel=%d", channel) : std::string(line);
      after += '\n';
    }
    after.pop_back();
  }
  if (!before || !replace_file(kHostapdConfigPath, after, kOwnerOnly)) {
    QZ_LOG_ERROR("system exe error:ux_set_wifi_channel");
    return kErrFailed;
  }
  QZ_LOG_INFO("set wifi channel:%d", channel);
  return kOk;
}

void ux_wifi_restart() {
  QZ_LOG_INFO("#action-system# wifi restart begin...");
  run_program({"/etc/init.d/S39wifi", "restart"});
  QZ_LOG_INFO("#action-system# wifi restart end");
}

Result ux_usr_wifi_cfg_make(int channel) {
  if (!is_5ghz_channel(channel)) return kErrBadArgument;
  if (replace_file(kUserWifiConfigPath, format("channel=%d\r\n", channel))) return kOk;
  QZ_LOG_ERROR("failed to open file");
  return kErrFailed;
}

void ux_usr_wifi_cfg_delete() {
  ::unlink(kUserWifiConfigPath);
  flush_file_systems();
}

}  // namespace qz::ux
