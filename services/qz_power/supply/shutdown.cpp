#include "services/qz_power/supply/shutdown.h"

#include <thread>

#include "framework/bus/bus.h"
#include "framework/log/log.h"
#include "framework/util/clock.h"
#include "messages/events.h"

namespace qz {
namespace {

using namespace std::chrono_literals;

constexpr std::array kDelayByLevel = {3000ms, 3000ms, 3000ms};
constexpr auto kCountdownInterval = 50ms;

}  // namespace

void Shutdown::request(Cause cause) {
  if (cause != Cause::kKey) must_cut_power_ = true;
  requested_ = true;
}

void Shutdown::publish_msg_shutdown(std::uint8_t level) {
  if (started_.exchange(true)) return;
  if (level >= kDelayByLevel.size()) {
    QZ_LOG_ERROR("parm error,level = %d", level);
    return;
  }
  qz_platform_sal_publish(MSG_ID_PWR_SHUTDOWN, level);
  QZ_LOG_INFO("qz_platform_sal_publish:MSG_ID_PWR_SHUTDOWN,level:%d", level);

  const std::uint64_t start_ms = get_local_time_ms();
  QZ_LOG_INFO("start_ms: %lu ms", start_ms);
  if (must_cut_power_) {
    std::this_thread::sleep_for(kDelayByLevel[level]);
    cut_power_();
  }
  for (;;) {
    QZ_LOG_INFO("Shutdown countdown: %lu ms", get_local_time_ms() - start_ms);
    std::this_thread::sleep_for(kCountdownInterval);
  }
}

}  // namespace qz
