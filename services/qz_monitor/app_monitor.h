#pragma once

#include <array>
#include <cstdint>

namespace qz {

// Reports the services that stay missing. Restarts them all when qz_ux is one of those, and
// qz_power alone when it is.
class AppMonitor {
 public:
  // One pass over the processes. A restart blocks it for some seconds.
  void app_monitor();

 private:
  static constexpr std::array kAppNames = {"qz_sys",   "qz_core",    "qz_ux",
                                           "qz_slam",  "qz_camera",  "qz_nav",
                                           "qz_power", "qz_monitor", "qz_upload"};

  std::array<std::uint32_t, kAppNames.size()> misses_{};
};

}  // namespace qz
