/*
 * Reads JSON settings into the structs that the MCU and encoder code take. Neither function keeps
 * state, so each call reads the values anew.
 */
#include "services/qz_nav/service/nav_config.h"

#include "framework/config/leap_seconds.h"

namespace qz::nav {
namespace {

constexpr std::size_t kMaxSerialLength = 19;

}  // namespace

// Only an unreadable section gives nothing; a missing key does not.
std::optional<McuSettings> nav_cfg_init() {
  cfg_json_handle section;
  if (cfg_json_init(section, kCurrentConfigPath, "nav") != kOk) return std::nullopt;
  McuSettings settings{
      .leap_seconds = static_cast<std::uint32_t>(cfg_leap_seconds(section)),
      .imu = {.type = cfg_json_get_integer<std::uint8_t>(section, "mcu.imu.type"),
              .frequency_hz = cfg_json_get_integer<std::uint16_t>(section, "mcu.imu.freq"),
              .index = cfg_json_get_integer<std::uint8_t>(section, "mcu.imu.index")}};
  if (const auto serial = cfg_json_get_string(section, "mcu.imu.sn")) {
    // Cuts a longer serial to its first 19 characters. Without the key, the serial keeps its
    // default.
    settings.imu.serial = serial->substr(0, kMaxSerialLength);
  }
  return settings;
}

EncoderSettings nav_cfg_get_encoder(const cfg_json_handle& calibration) {
  EncoderSettings settings{cfg_json_get_number(calibration, "enc.takePhotoAngle"),
                           {cfg_json_get_number(calibration, "enc.startDeg")}};
  // The destination sets how many numbers are read: element 0 of enc.param goes to the first
  // coefficient, and so on until the array is full.
  for (std::size_t index = 0; double& coefficient : settings.calibration.coefficients) {
    coefficient = cfg_json_array_get_number(calibration, "enc.param", index++);
  }
  return settings;
}

}  // namespace qz::nav
