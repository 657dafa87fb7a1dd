#include "framework/recording/sensor_identity.h"

#include "framework/config/cfg_json.h"
#include "framework/config/part_info.h"
#include "framework/log/log.h"

namespace qz {
namespace {

constexpr std::size_t kSerialNumberLength = 12;
constexpr std::size_t kProductNumberLength = 10;

bool is_variant(const char* who, std::string_view variant_key) {
  const std::string product_number = qz_sys_config_get_product_number();
  if (product_number.size() != kProductNumberLength) {
    QZ_LOG_WARN("%s part pn invalid: %s", who, product_number.c_str());
    return false;
  }
  QZ_LOG_INFO("%s part pn: %s", who, product_number.c_str());
  cfg_json_handle config;
  return cfg_json_init(config, kCurrentConfigPath, "") == kOk &&
         cfg_json_get_string(config, variant_key) == product_number;
}

}  // namespace

SensorIdentity UnitIdentity::sensor(std::string_view prefix, std::string_view type) const {
  return {serial_number, std::string(prefix) + serial_number.substr(1, 4) + serial_number.substr(9),
          std::string(type)};
}

std::optional<UnitIdentity> read_unit_identity(const char* who, std::string_view variant_key) {
  if (std::error_code error; !std::filesystem::exists(kPartFilePath, error)) {
    QZ_LOG_ERROR("%s part file not found: %s", who, kPartFilePath);
    return std::nullopt;
  }
  if (qz_sys_config_detect() != 0) {
    QZ_LOG_ERROR("%s part detect failed", who);
    return std::nullopt;
  }
  const std::string serial_number = qz_sys_config_get_serial_number();
  if (serial_number.size() != kSerialNumberLength) {
    QZ_LOG_ERROR("%s part sn invalid: %s", who, serial_number.c_str());
    return std::nullopt;
  }
  return UnitIdentity{serial_number, is_variant(who, variant_key)};
}

}  // namespace qz
