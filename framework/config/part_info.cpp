/*
 * Keeps one record of the part file for the whole process, which qz_sys_config_detect fills and
 * the getters read. Each getter copies the record under the mutex and returns a field of its copy,
 * so no reference to the shared record gets out.
 */
#include "framework/config/part_info.h"

#include <mutex>

#include "framework/config/cfg_json.h"

namespace qz {
namespace {

struct part_info {
  std::string serial_number;
  std::string product_number;
  int gnss_mode = 0;
  int wifi_type = 0;
  int country_scope = 0;
};

std::mutex g_part_mutex;
part_info g_part;

part_info current_part() {
  const std::lock_guard lock(g_part_mutex);
  return g_part;
}

// Missing keys and values outside 1 to highest give 0, and fractions are cut off: with highest 3,
// 2.7 gives 2 and 9 gives 0.
int choice(const cfg_json_handle& file, std::string_view key, int highest) {
  const double value = cfg_json_get_number(file, key);
  return value >= 1 && value <= highest ? static_cast<int>(value) : 0;
}

}  // namespace

int qz_sys_config_detect(const std::filesystem::path& path) {
  cfg_json_handle file;
  // A failed read returns before g_part is touched, so the earlier values stay.
  if (cfg_json_init(file, path, "") != kOk) return -1;

  const std::lock_guard lock(g_part_mutex);
  // The record is replaced as a whole, so a key that is gone from the file does not keep its old
  // value.
  g_part = {.serial_number = cfg_json_get_string(file, "SN").value_or(""),
            .product_number = cfg_json_get_string(file, "PN").value_or(""),
            .gnss_mode = choice(file, "GNSS_MODE", 1),
            .wifi_type = choice(file, "WIFI_TYPE", 3),
            .country_scope = choice(file, "COUNTRY_SCOPE", 2)};
  return 0;
}

std::string qz_sys_config_get_serial_number() { return current_part().serial_number; }
std::string qz_sys_config_get_product_number() { return current_part().product_number; }
int qz_sys_config_get_device_gnss_mode() { return current_part().gnss_mode; }
int qz_sys_config_get_wifi_type() { return current_part().wifi_type; }
int qz_sys_config_get_country_scope() { return current_part().country_scope; }

}  // namespace qz
