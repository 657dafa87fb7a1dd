/*
 * Reads the leap seconds from the configuration and falls back to kDefaultLeapSeconds when the
 * value is absent, not a number or outside 0 to 255.
 */
#include "framework/config/leap_seconds.h"

#include "framework/util/clock.h"

namespace qz {

int cfg_leap_seconds(const cfg_json_handle& nav_section) {
  const auto seconds = cfg_json_find_number(nav_section, "mcu.time.leapSecond");
  // The microcontroller takes the count as one byte.
  const bool usable = seconds && *seconds >= 0 && *seconds <= UINT8_MAX;
  return usable ? static_cast<int>(*seconds) : kDefaultLeapSeconds;
}

int cfg_leap_seconds() {
  cfg_json_handle nav_section;
  // The result needs no check, because a handle that failed to open has no keys and so yields the
  // default.
  cfg_json_init(nav_section, kCurrentConfigPath, "nav");
  return cfg_leap_seconds(nav_section);
}

}  // namespace qz
