#include "framework/hal/wifi/defaults.h"

#include <algorithm>

#include "framework/config/part_info.h"
#include "framework/log/log.h"
#include "framework/util/files.h"

namespace qz {
namespace {

std::int32_t country_of_fence_record() {
  constexpr std::size_t kRecordBytes = 512, kCountryOffset = 17;
  constexpr std::string_view kMagicAndVersion = "$EFN\x02";

  const auto record = read_file(kFenceRecordPath);
  if (!record) {
    QZ_LOG_WARN("open efence file failed!");
  } else if (record->size() != kRecordBytes) {
    QZ_LOG_WARN("efence file len error!");
  } else if (!record->starts_with(kMagicAndVersion)) {
    QZ_LOG_WARN("check efence file failed!");
  } else if (const auto country = load_le<std::int32_t>(&bytes_of(*record)[kCountryOffset]);
             country > 0) {
    return country;
  } else {
    QZ_LOG_WARN("country code error!");
  }
  return kCountryDefault;
}

}  // namespace

std::optional<std::string> serial_short_form(std::string_view serial) {
  if (serial.size() != 12) return std::nullopt;
  return std::string(serial.substr(1, 4)).append(serial.substr(9));
}

std::string get_wifi_name() {
  return "SLAM-" + serial_short_form(qz_sys_config_get_serial_number()).value_or("1234567");
}

int get_antenna_type() {
  constexpr int kDualAntennaModule = 3;
  return qz_sys_config_get_wifi_type() == kDualAntennaModule ? 0 : 1;
}

std::int32_t get_country_index_from_part_region() {
  return qz_sys_config_get_country_scope() == 2 ? kCountryUnitedStates : kCountryDefault;
}

std::int32_t get_country_index() {
  if (qz_sys_config_get_device_gnss_mode() == 0) return country_of_fence_record();
  const std::int32_t country = get_country_index_from_part_region();
  QZ_LOG_INFO("without gnss country index from part region: %d", country);
  return country;
}

std::uint32_t get_wifi_channel(std::int32_t country_index) {
  constexpr std::int32_t kUpperBandOnly[] = {8,   50,  68,  70,  203, 328, 360,
                                             364, 408, 566, 586, 760, 834};
  return std::ranges::binary_search(kUpperBandOnly, country_index) ? kUpperWifiChannel
                                                                   : kLowerWifiChannel;
}

WifiSettings default_wifi_settings(std::int32_t country_index) {
  return {.driver = {.single_antenna = get_antenna_type() == 1, .country_index = country_index},
          .access_point = {.name = get_wifi_name(),
                           .address = kAccessPointAddress,
                           .band = kWifiBand5GHz,
                           .channel = get_wifi_channel(country_index),
                           .bandwidth = 2}};
}

}  // namespace qz
