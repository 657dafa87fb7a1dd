#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

namespace qz {

inline constexpr const char* kEmImagePath = "/data/sbin/em.bin";
inline constexpr const char* kEmDescriptionPath = "/data/sbin/em_version";

// The battery module's firmware that is on the device.
struct EmPackage {
  std::array<int, 3> version{};
  std::uint32_t date = 0;  // YYYYMMDD, or 0
  std::uint32_t size = 0;
  std::uint32_t crc32 = 0;
};

// Checks the image against its description. Nothing (logged) unless it may be flashed.
std::optional<EmPackage> em_upgrade_package_refresh();

std::string version_text(const std::array<int, 3>& version);

}  // namespace qz
