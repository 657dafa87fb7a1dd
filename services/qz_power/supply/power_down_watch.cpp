/*
 * Watches a GPIO line for loss of power and tells the device how long it can go on. Each edge is
 * debounced into a stable level, and the first loss is turned into a countdown from the capacitor
 * voltage. The outcome is either a bus message or, when the capacitor cannot carry the device, an
 * immediate shutdown callback. The mutex covers the voltage, the countdown and the lost state,
 * which other threads may use.
 */
#include "services/qz_power/supply/power_down_watch.h"

#include <poll.h>

#include <thread>
#include <utility>

#include "framework/bus/bus.h"
#include "framework/hal/gpio/gpio.h"
#include "framework/log/log.h"
#include "framework/util/clock.h"
#include "messages/events.h"

namespace qz {
namespace {

using namespace std::chrono_literals;

constexpr int kChargedMv = 7000, kUsableMv = 6500;
constexpr auto kDebounceInterval = 10ms;

// How long the capacitor holds the device up; 0 when it cannot.
int hold_up_seconds(int millivolts) {
  if (millivolts >= kChargedMv) return 60;
  if (millivolts < kUsableMv) return 0;
  // Linear between the limits: 6500 mV gives 15 s, 6750 gives 30 and 6999 gives 44, before the
  // step to 60 at 7000.
  return 15 + 30 * (millivolts - kUsableMv) / (kChargedMv - kUsableMv);
}

bool read_stable_level(const UniqueFd& line) {
  // Two successive good reads must agree, so at least one interval passes. The sleep sits in the
  // loop header so that `continue` after a failed read waits as well.
  for (std::optional<bool> previous;; std::this_thread::sleep_for(kDebounceInterval)) {
    const std::optional<bool> level = hal_gpio_interrupt_get(line);
    if (!level) {
      QZ_LOG_ERROR("gpio exit read failed");
      continue;
    }
    QZ_LOG_INFO("read value:%d", *level);
    if (std::exchange(previous, level) == level) {
      QZ_LOG_INFO("read stable value:%d", *level);
      return *level;
    }
  }
}

}  // namespace

void PowerDownWatch::thread_power_down_detect(const std::stop_token& stop) {
  QZ_LOG_INFO("power down detect thread is running...");
  const UniqueFd line = hal_gpio_interrupt("Power_Detect", GpioEdge::kBoth);
  if (!line) QZ_LOG_ERROR("exit init failed...");

  while (line) {
    pollfd watched{.fd = line.get(), .events = POLLPRI};
    // Waits without a timeout, so a stop request is noticed only once poll() returns.
    if (TEMP_FAILURE_RETRY(::poll(&watched, 1, -1)) < 0) {
      QZ_LOG_ERROR("poll powerdown fds error");
      std::this_thread::sleep_for(1s);
      break;
    }
    if (stop.stop_requested()) break;
    if (!(watched.revents & POLLPRI)) continue;
    QZ_LOG_WARN("powerdown event");
    on_stable_level(read_stable_level(line));
  }
  QZ_LOG_INFO("thread_power_down_detect exit");
}

void PowerDownWatch::on_stable_level(bool lost) {
  if (lost) {
    // Only the first loss is reported from here. A return of power just records its time, and a
    // further loss discards that time again.
    if (!std::exchange(seen_lost_, true)) power_change_handle(true);
    if (std::exchange(restored_at_ms_, std::nullopt)) {
      QZ_LOG_WARN("reset g_powerRestoreFlag,invalid trig");
    }
  } else if (seen_lost_) {
    QZ_LOG_INFO("set g_powerRestoreFlag,update set time");
    restored_at_ms_ = get_local_time_ms();
  }
}

void PowerDownWatch::power_change_handle(bool lost) {
  std::unique_lock lock(mutex_);
  // A repeated state ends here, so neither message nor callback is sent twice for it.
  if (std::exchange(lost_, lost) == lost) return;
  const int seconds = countdown_seconds_ = lost ? hold_up_seconds(capacitor_mv_) : 0;
  if (lost) {
    QZ_LOG_WARN("power down!,superCapVol=%d,countDown=%d", capacitor_mv_, seconds);
  } else {
    QZ_LOG_INFO("power restore!");
  }
  // Released before calling out, so that the callback may use countdown_seconds(), which takes the
  // same mutex; `seconds` keeps the value for the test below.
  lock.unlock();

  if (lost && seconds == 0) {
    shut_down_now_();
  } else {
    publish_msg_power_down(lost);
  }
}

void PowerDownWatch::set_capacitor_voltage(int millivolts) {
  const std::lock_guard lock(mutex_);
  capacitor_mv_ = millivolts;
}

int PowerDownWatch::countdown_seconds() const {
  const std::lock_guard lock(mutex_);
  return countdown_seconds_;
}

void publish_msg_power_down(std::uint8_t lost) {
  qz_platform_sal_publish(MSG_ID_PWR_POWERDOWN, lost);
  QZ_LOG_INFO("qz_platform_sal_publish:MSG_ID_PWR_POWERDOWN,value:%d", lost);
}

void publish_msg_battery_low(std::uint8_t low) {
  qz_platform_sal_publish(MSG_ID_PWR_BAT_LOW, low);
  QZ_LOG_INFO("qz_platform_sal_publish:MSG_ID_PWR_BAT_LOW,value:%d", low);
}

}  // namespace qz
