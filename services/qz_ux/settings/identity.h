#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "services/qz_ux/settings/product_data.h"
#include "services/qz_ux/settings/settings.h"

namespace qz::ux {

struct FirmwareVersion {
  std::array<std::uint8_t, 4> number{};  // major, minor, patch, build
  std::string date;

  // "2.1.3", with the build only when it is not 0.
  std::string text() const;
};

// Who this device is; fixed once the service has started.
struct Identity {
  std::string sn;
  std::string pn;
  std::string name;
  std::string cpu_id;
  FirmwareVersion firmware;
  std::uint8_t configured_dev_type = 0;
  std::uint8_t dev_type = 0;  // the configured one, or else the product number's
  std::uint8_t fw_type = 0;
  std::uint16_t nav_sys_model = 0;  // a bit for each satellite system; 0 before the start
  std::uint32_t slip_ring_life_s = 0;

  bool ux_nav_is_only_bd() const { return nav_sys_model == 2; }
};

// Reads the version files of the system image.
FirmwareVersion ux_mpu_fw_version_get();
std::optional<std::string> ux_read_mfg_version();

std::optional<std::string> ux_get_cpuid();

// These two need the part record.
bool ux_gnss_board_required();
Identity make_identity(const DeviceInfo& info, const ProductData& product, std::string cpu_id,
                       FirmwareVersion firmware);

}  // namespace qz::ux
