#include "services/qz_ux/ux_service.h"

#include "framework/config/part_info.h"
#include "framework/hal/wifi/ap_conf.h"
#include "framework/util/text.h"
#include "services/qz_ux/storage/card.h"
#include "services/qz_ux/storage/clean_up.h"
#include "services/qz_ux/storage/folder.h"
#include "services/qz_ux/wifi/channel.h"

namespace qz::ux {
namespace {

using namespace std::chrono_literals;

constexpr auto kInitRetryPeriod = 1s;
constexpr int kTimePolls = 21;

// A thread that does the work at once, and again after each pause.
std::jthread repeat(std::string name, std::chrono::milliseconds pause, std::function<void()> work) {
  return start_thread(std::move(name), [=](std::stop_token stop) {
    do {
      work();
    } while (sleep_unless_stopped(stop, pause));
  });
}

}  // namespace

UxService::UxService()
    : core_(load_product_data(), board_, radio_, tcp_links_.main()),
      rtk_qzp_(core_),
      pad_server_(core_, tcp_links_, [this] { restart_services(); }),
      events_(core_, pad_server_.status()) {}

void UxService::ux_boot_param_handler(int argc, char** argv) {
  if (argc > 1) log_level_set("qz_ux", LogLevel{parse_number<std::uint8_t>(argv[1]).value_or(0)});
  if (argc > 2) core_.device.ready_debug = parse_number<int>(argv[2]).value_or(0) != 0;
}

Result UxService::ux_init() {
  if (qz_sys_config_detect() != 0) QZ_LOG_WARN("qz sys config detect failed!");
  QZ_LOG_INFO("ux device gnss mode: %s", ux_gnss_board_required() ? "with_gnss" : "without_gnss");

  const std::string serial = qz_sys_config_get_serial_number();
  ux_tf_label_check(serial);
  ux_tf_dir_unlock();
  ux_tf_cmd_check(core_.archiver);
  ux_tf_config_check(serial);
  firmware_ = ux_mpu_fw_version_get();
  QZ_LOG_INFO("ux version: %s, build time: %s %s", kProcessVersion, __DATE__, __TIME__);

  start_monitors();
  if (!rtk_qzp_.rtk_qzp_task_start()) QZ_LOG_ERROR("rtk qzp task create failed!");
  // An access point that the user has set up keeps its channel.
  if (!entry_exists(kCardWifiConfPath) && !entry_exists(kWifiApConfPath)) {
    ux_wifi_channel_switch_task_start();
  }
  core_.upload.upload_init();
  return kOk;
}

void UxService::start_monitors() {
  threads_.push_back(repeat("logMonitor", 60s, [this] {
    log_partition_size_check();
    const bool running = core_.device.ux_project_running();
    check_internal_storage(running ? core_.recorder.ux_current_project_basic_info_get().name : "");
  }));
  threads_.push_back(repeat("projectMonitor", 1s, [this] {
    core_.recorder.monitor_tick(core_.device.state == UxState::kCapture, board_.monotonic_time());
  }));
}

void UxService::ux_wifi_channel_switch_task_start() {
  QZ_LOG_INFO("ux_wifi_channel_switch_task_start");
  threads_.push_back(repeat(
      "wifiSwitch", 1s, [this, follower = CountryFollower(radio_, get_country_index())]() mutable {
        if (!core_.device.ux_project_running() && ux_gnss_board_required()) {
          follower.follow(core_.position.country_code());
        }
      }));
}

void UxService::ux_main_task() {
  if (core_.device.state == UxState::kNotInit && ux_state_init() != kOk) {
    std::this_thread::sleep_for(kInitRetryPeriod);
  }
  core_.tick();
  std::this_thread::sleep_for(kTick);
}

// Every step can be taken again, as it is after a failure of a later one.
Result UxService::ux_state_init() {
  if (core_.recorder.ux_slam_out_fifo_init() != kOk) {
    QZ_LOG_ERROR("ux mils fifo init failed!");
    return kErrFailed;
  }
  if (load_identity() != kOk) return kErrFailed;
  rtk_qzp_.gnss_config_init();
  core_.recorder.count_projects();
  if (led_lp5569_init() != 0) QZ_LOG_ERROR("led lp5569 init failure");
  board_.show(LedStatus::kInit);
  core_.slam.slam_app_init();

  wait_for_time();
  if (!core_.device.shutting_down && pad_server_.pad_server_init() != kOk) {
    QZ_LOG_ERROR("ux pad server init failed!");
    return kErrFailed;
  }
  core_.machine.finish_start_up();
  return kOk;
}

Result UxService::load_identity() {
  const auto cpu_id = ux_get_cpuid();
  if (!cpu_id) {
    QZ_LOG_ERROR("ux get cpuid failed!");
    return kErrFailed;
  }
  Settings& settings = core_.settings;
  if (settings.ux_cfg_init() != kOk) QZ_LOG_WARN("ux cfg init failed!");

  const Identity device = make_identity(settings.device_info(), core_.product, *cpu_id, firmware_);
  core_.identity.set(device);
  QZ_LOG_INFO("dev type:%d, name:%s, sn: %s, pn: %s", device.dev_type, device.name.c_str(),
              device.sn.c_str(), device.pn.c_str());
  QZ_LOG_INFO("dev nav sys model:0x%04x", device.nav_sys_model);
  settings.init_slip_ring_once();
  QZ_LOG_INFO("slip ring life:%us, work time:%.0fs", device.slip_ring_life_s,
              settings.work_info().slip_ring_work_time_s);
  return kOk;
}

// Projects are named after the clock, so the app is let in only once that is set, or never will be.
void UxService::wait_for_time() const {
  for (int poll = 0; poll < kTimePolls; ++poll) {
    if (core_.device.has(kTimeReady)) return;
    QZ_LOG_INFO("ux wait time ready msg");
    if (core_.device.shutting_down) return;
    std::this_thread::sleep_for(1s);
  }
  QZ_LOG_ERROR("ux init wait timeout!");
}

void UxService::restart_services() {
  rtk_qzp_.rtk_qzp_server_close();
  run_program({"/data/sbin/restart.sh", "skip_app_monitor"});
}

}  // namespace qz::ux
