#include "framework/hal/wifi/daemon_config.h"

#include <arpa/inet.h>
#include <openssl/evp.h>

#include <algorithm>
#include <array>

#include "framework/util/text.h"

namespace qz {
namespace {

// The settings that widen a 5 GHz channel to 80 MHz; empty for a channel in no such block.
std::string wide_channel_lines(std::uint32_t channel) {
  constexpr std::uint32_t kBlockStarts[] = {36, 52, 100, 116, 132, 149};
  constexpr std::uint32_t kChannelStep = 4, kBlockSpan = 12;
  for (const std::uint32_t first : kBlockStarts) {
    if (channel < first || channel > first + kBlockSpan) continue;
    const bool lower_of_pair = (channel - first) / kChannelStep % 2 == 0;
    return format("ht_capab=[HT40%c]\nvht_oper_chwidth=1\nvht_oper_centr_freq_seg0_idx=%u\n",
                  lower_of_pair ? '+' : '-', first + kBlockSpan / 2);
  }
  return "";
}

// The key that IEEE 802.11 derives from a passphrase.
std::string pre_shared_key(const wifi_station& station) {
  constexpr int kIterations = 4096;
  std::array<std::uint8_t, 32> key{};
  PKCS5_PBKDF2_HMAC_SHA1(station.password.data(), static_cast<int>(station.password.size()),
                         bytes_of(station.name).data(), static_cast<int>(station.name.size()),
                         kIterations, key.size(), key.data());
  return to_hex(key);
}

}  // namespace

bool has_control_character(std::string_view text) {
  return std::ranges::any_of(text, [](unsigned char c) { return c < ' ' || c == '\x7F'; });
}

bool is_ipv4_address(const std::string& text) {
  in_addr parsed;
  return ::inet_pton(AF_INET, text.c_str(), &parsed) == 1;
}

std::optional<std::string> hostapd_config(const wifi_config& config) {
  if (config.name.empty() || has_control_character(config.name + config.password)) {
    return std::nullopt;
  }
  const bool five_ghz = config.band == kWifiBand5GHz;
  std::string text = format(
      "ssid=%s\ninterface=%s\ndriver=nl80211\nhw_mode=%c\nchannel=%u\nwmm_enabled=1\nieee80211n="
      "1\n",
      config.name.c_str(), kAccessPointInterface, five_ghz ? 'a' : 'g', config.channel);
  if (five_ghz) text += "ieee80211ac=1\n";
  if (five_ghz && config.bandwidth != 0) text += wide_channel_lines(config.channel);
  if (!config.password.empty()) {
    text +=
        "wpa=2\nwpa_key_mgmt=WPA-PSK\nrsn_pairwise=CCMP\nwpa_passphrase=" + config.password + '\n';
  }
  return text;
}

// Name and key are written in hexadecimal, which needs no quoting.
std::string supplicant_config(const wifi_station& station) {
  const std::string security =
      station.password.empty() ? "key_mgmt=NONE" : "psk=" + pre_shared_key(station);
  return "network={\n  ssid=" + to_hex(bytes_of(station.name)) + "\n  scan_ssid=1\n  " + security +
         "\n}\n";
}

}  // namespace qz
