// The power service: battery state, the power key, and the shutdown.

#include "framework/app/app.h"
#include "messages/events.h"
#include "services/qz_power/battery/battery_link.h"
#include "services/qz_power/supply/laser_power_monitor.h"
#include "services/qz_power/supply/shutdown.h"

namespace qz {
namespace {

// The line comes first: if it fails, the laser monitor is not started. If only the monitor fails,
// the link threads are already running when the error is returned.
Result power_init(BatteryLink& link) {
  QZ_LOG_INFO("power version: %s, build time: %s %s", kPowerVersion, __DATE__, __TIME__);
  if (!link.large_battery_init("/dev/ttyS5")) {
    QZ_LOG_ERROR("large battery init failure");
    return kErrFailed;
  }
  const Result result = laser_power_monitor_init();
  if (result != kOk) QZ_LOG_ERROR("laser power monitor init failure");
  return result;
}

// One pass of the main loop, paced by the sleep at its end. The flags are levels, not events, so
// request() is called again on each pass while one stays set.
void qz_power_main_task(const BatteryState& battery, Shutdown& shutdown) {
  if (battery.large_battery_key_shutdown_flag_get()) {
    QZ_LOG_INFO("power key shutdown");
    shutdown.request(Shutdown::Cause::kKey);
  }
  if (battery.large_battery_low_soc_shutdown_flag_get()) {
    QZ_LOG_INFO("low soc shutdown");
    shutdown.request(Shutdown::Cause::kEmptyPack);
  }
  // Also true for a request that came in through the software shutdown message, which is why it is
  // tested apart from the flags.
  if (shutdown.requested()) shutdown.publish_msg_shutdown(0);
  std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

}  // namespace
}  // namespace qz

int main(int argc, char** argv) {
  using namespace qz;
  // Declared before `shutdown`, whose callback refers to it, so it is destroyed after it.
  BatteryLink link;
  Shutdown shutdown([&] { link.large_battery_uart_send_shutdown_command(); });

  // Only files the request; the message goes out from qz_power_main_task().
  const auto power_process_sw_shutdown = [&](const qz_platform_sal_message&) {
    shutdown.request(Shutdown::Cause::kSoftware);
  };
  const task_cfg task_cfg_power{.init = [&] { return power_init(link); },
                                .tasks = {[&] { qz_power_main_task(link.state(), shutdown); }}};
  const msg_cfg msg_cfg_power{.handlers = {{MSG_ID_SOFTWARE_SHUTDOWN, power_process_sw_shutdown}}};
  return qz_main(argc, argv,
                 {.sysInits = {[] { return osal_bind_cores(); },
                               [] { return qz_platform_log_init("qz_power"); }},
                  .init = {.app_id = QZ_POWER_ID},
                  .app_thread_list = {{"powerMainThread", 1, task_cfg_power},
                                      {"powerMsgThread", 2, msg_cfg_power}}});
}
