#pragma once

// The hardware part file: what production recorded about this unit. All functions are thread-safe.
// Until the file has been read, the getters give empty texts and zeros.

#include <filesystem>
#include <string>

namespace qz {

inline constexpr const char* kPartFilePath = "/config/hw/part";

// Reads the file for the whole process. 0, or -1 when it is missing or does not parse.
int qz_sys_config_detect(const std::filesystem::path& path = kPartFilePath);

std::string qz_sys_config_get_serial_number();   // "SN"
std::string qz_sys_config_get_product_number();  // "PN"

// "GNSS_MODE": 1 for a device without a GNSS board, else 0.
int qz_sys_config_get_device_gnss_mode();

// "WIFI_TYPE": the radio module, 1 to 3 (3 has two antennas); 0 when unknown.
int qz_sys_config_get_wifi_type();

// "COUNTRY_SCOPE": 1 or 2; 0 when unknown.
int qz_sys_config_get_country_scope();

}  // namespace qz
