#include "services/qz_power/supply/power_off.h"

#include <algorithm>
#include <csignal>
#include <thread>

#include "framework/hal/emmc/emmc.h"
#include "framework/log/log.h"
#include "framework/util/process.h"

namespace qz {
namespace {

// The monitor goes first, or it would start the others again.
constexpr std::array kApplications = {"qz_monitor", "qz_core",         "qz_camera", "qz_slam",
                                      "qz_nav",     "qz_ux",           "qz_motor",  "qz_upload",
                                      "qz_sys",     "rkaiq_3A_server", "seatd"};
constexpr std::array kDaemons = {"hostapd", "udhcpd", "telnetd", "vsftpd"};
constexpr int kExitChecks = 251;
constexpr std::chrono::milliseconds kExitCheckInterval(10);

void terminate(const char* name) {
  for (const pid_t pid : find_processes(name)) ::kill(pid, SIGTERM);
}

bool has_gone(const char* name) { return find_processes(name).empty(); }

}  // namespace

void close_all_event() {
  QZ_LOG_INFO("start kill app...");
  std::ranges::for_each(kApplications, terminate);
  QZ_LOG_INFO("start kill service...");
  std::ranges::for_each(kDaemons, terminate);
  run_program({"ifconfig", "wlan0", "down"});

  for (int check = 0; check < kExitChecks; ++check) {
    if (std::ranges::all_of(kApplications, has_gone)) {
      QZ_LOG_INFO("app exit successfully");
      return;
    }
    std::this_thread::sleep_for(kExitCheckInterval);
  }
  QZ_LOG_WARN("wait app exit timeout");
}

void power_powerOff() {
  close_all_event();
  run_program({"sync", "-f", "/tfcard", "/userconfig", "/log"});
  hal_emmc_umount("/tfcard");
  QZ_LOG_INFO("system power off...");
  run_program({"poweroff", "-f"});
}

}  // namespace qz
