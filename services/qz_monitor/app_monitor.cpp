#include "services/qz_monitor/app_monitor.h"

#include <thread>

#include "framework/bus/bus.h"
#include "framework/log/log.h"
#include "framework/util/process.h"
#include "messages/events.h"

namespace qz {
namespace {

constexpr std::uint32_t kMissesToReport = 3;
constexpr std::uint32_t kMissesPerLogLine = 8;
constexpr std::chrono::seconds kSettleTime(5);

void app_restart() {
  run_program({"/data/sbin/restart.sh", "skip_app_monitor"});
  QZ_LOG_INFO("restart all app complete");
  std::this_thread::sleep_for(kSettleTime);
}

// Without the power service neither the key nor the app can turn the device off, so it is brought
// back on its own; the others go on undisturbed.
void power_restart() {
  run_program({"/data/sbin/start.sh", "qz_power"});
  QZ_LOG_INFO("restart qz_power complete");
}

}  // namespace

void AppMonitor::app_monitor() {
  for (std::size_t index = 0; index < kAppNames.size(); ++index) {
    const std::string_view name = kAppNames[index];
    const std::uint32_t misses = misses_[index] =
        find_processes(name).empty() ? misses_[index] + 1 : 0;
    if (misses % kMissesPerLogLine == 1) QZ_LOG_ERROR("%s not running %u!", name.data(), misses);
    if (misses < kMissesToReport) continue;

    qz_platform_sal_publish(MSG_ID_APP_MONITOR, bytes_of(name));
    if (name == "qz_ux") {
      QZ_LOG_ERROR("restart all app at %u", misses);
      app_restart();
      misses_ = {};
    } else if (name == "qz_power") {
      QZ_LOG_ERROR("restart qz_power at %u", misses);
      power_restart();
      misses_[index] = 0;
    }
  }
}

}  // namespace qz
