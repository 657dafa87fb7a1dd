#include "services/qz_ux/app_link/system_monitor.h"

namespace qz::ux {
namespace {

constexpr std::uint32_t kCardLowMb = 5120;
constexpr std::uint32_t kCardFullMb = 1;
// Below these the cores are being throttled.
constexpr std::array<std::uint32_t, kCoreCount> kFrequencyFloorMhz = {1416, 1416, 1416, 1416,
                                                                      1608, 1608, 1608, 1608};

template <typename Number>
std::string list_of(const std::array<Number, kCoreCount>& values, const char* unit) {
  std::string list;
  for (const Number value : values)
    list += (list.empty() ? "" : ", ") + std::to_string(value) + unit;
  return list;
}

void pad_server_wlan_status_print() {
  using Command = std::vector<std::string>;
  for (const Command& command : {Command{"ip", "link", "show", kAccessPointInterface},
                                 Command{"iw", "dev", kAccessPointInterface, "info"}}) {
    const std::string output = run_program_for_output(command).output;
    if (output.empty()) {
      QZ_LOG_ERROR("failed to read command output");
      return;
    }
    QZ_LOG_INFO("%.1023s", output.c_str());
  }
}

}  // namespace

void SystemMonitor::refresh() {
  SysInfo next = sample();
  sys_info_get(next);
  take(next);
}

void SystemMonitor::take(const SysInfo& sample) {
  sample_.set(sample);
  check_card(sample);
  check_ethernet(sample);
}

void SystemMonitor::check_card(const SysInfo& sample) {
  Health& health = core_.health;
  if (tfcard_free_mb(sample) > kCardLowMb) {
    health.ux_sys_error_code_clear_bit(kSysErrorCardSpace);
  } else if (health.ux_sys_error_code_set_bit(kSysErrorCardSpace)) {
    core_.machine.ux_project_cmd_handler({}, ProjectCommand::kStop);
  }
  const bool present = sample.tfcard_total_mb != 0;
  health.set_own_error(kCardMissing, !present);
  if (present && !file_system_checked_) check_file_system();
  health.set_own_error(kCardFull, present && tfcard_free_mb(sample) <= kCardFullMb);
}

void SystemMonitor::check_file_system() {
  bool exfat = false;
  file_system_checked_ = sys_tfcard_filesystem_type_check(exfat) == kOk;
  if (!file_system_checked_) return;
  if (exfat) {
    QZ_LOG_INFO("tfcard filesystem check passed");
  } else {
    QZ_LOG_ERROR("tfcard filesystem error");
    core_.health.set_own_error(kCardFileSystem, true);
  }
}

void SystemMonitor::check_ethernet(const SysInfo& sample) {
  if (const std::int32_t before = std::exchange(speed_mbps_, sample.eth_speed_mbps);
      before != speed_mbps_) {
    const slam_lan_link_speed_event event{.time = unix_time_now(),
                                          .oldSpeed = static_cast<std::uint16_t>(before),
                                          .newSpeed = static_cast<std::uint16_t>(speed_mbps_)};
    speed_event_.set(event);
    QZ_LOG_INFO("#state-system# eth0 link speed:%dMbps-->%dMbps", before, speed_mbps_);
    push(app_, event, "pad server lan link speed event");
  }
  if (sample.eth_carrier == 1 - carrier_) {
    QZ_LOG_INFO("#state-system# eth0 link %s-->link %s", carrier_ ? "up" : "down",
                carrier_ ? "down" : "up");
    carrier_ = sample.eth_carrier;
  }
}

void SystemMonitor::greet_client() const {
  const slam_lan_link_speed_event event = speed_event_.get();
  if (event.newSpeed >= kNominalSpeedMbps) return;
  QZ_LOG_INFO("push eth0 link event:time:%.6lfs, %dMbps-->%dMbps", event.time, event.oldSpeed,
              event.newSpeed);
  push(app_, event, "pad server lan link speed event");
}

void SystemMonitor::log_card() const {
  if (const SysInfo now = sample(); now.tfcard_total_mb != 0) {
    QZ_LOG_INFO("tfcard mount succeeded. total size:%uMB, free size:%uMB", now.tfcard_total_mb,
                tfcard_free_mb(now));
  } else {
    QZ_LOG_ERROR("tfcard mount failed");
  }
}

void SystemMonitor::log_statistics() const {
  const SysInfo now = sample();
  QZ_LOG_INFO(
      "#state-system# [%u] CPU usage: %s; CPU temp: %d; RAM: %u / %u MB; eMMC: %u / %u MB; "
      "TF: %u / %u MB",
      static_cast<unsigned>(now.run_time_ms / 1000), list_of(now.cpu_usage_percent, "").c_str(),
      now.cpu_temperature_c, now.ram_used_mb, now.ram_total_mb, now.emmc_used_mb, now.emmc_total_mb,
      now.tfcard_used_mb, now.tfcard_total_mb);
  pad_server_wlan_status_print();
  if (!std::ranges::equal(now.cpu_frequency_mhz, kFrequencyFloorMhz, std::greater_equal())) {
    QZ_LOG_WARN("#state-system# CPU freq warn:%s", list_of(now.cpu_frequency_mhz, "MHz").c_str());
  }
}

}  // namespace qz::ux
