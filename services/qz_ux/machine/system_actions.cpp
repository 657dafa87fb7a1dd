/*
 * Takes requests for reboot, power-off, Wi-Fi restart and project stop, and carries out the
 * delayed ones later. A delayed request only stores a moment or a flag; the monitors, run every
 * tick, notice when it is due and act. A reboot is announced at once and executed by
 * user_action_monitor, while ft_action_monitor finishes the delayed shutdown and project stop.
 */
#include "services/qz_ux/machine/system_actions.h"

#include "framework/bus/bus.h"
#include "framework/hal/emmc/emmc.h"
#include "framework/log/log.h"
#include "messages/events.h"
#include "messages/factory_test.h"
#include "services/qz_ux/storage/card.h"
#include "services/qz_ux/wifi/channel.h"

namespace qz::ux {

using namespace std::chrono_literals;

std::int32_t Timer::seconds_left() const {
  const auto due = due_.get();
  // The clamp keeps an overdue timer at 0, apart from the -1 of an unset one. Division cuts off:
  // 1999 ms left gives 1, and 999 ms already gives 0.
  return due ? static_cast<std::int32_t>(std::max(*due - board_.monotonic_time(), 0ms) / 1s) : -1;
}

bool Timer::expire() {
  // Test and reset share one access to due_, so a set or cancel from another thread cannot fall
  // between them.
  return due_.with([now = board_.monotonic_time()](auto& due) {
    const bool expired = due && now >= *due;
    if (expired) due.reset();
    return expired;
  });
}

Result SystemActions::ux_req_sys_reboot(std::chrono::microseconds delay) {
  constexpr std::chrono::microseconds kMinDelay = 100ms;
  if (device_.ux_project_running()) {
    QZ_LOG_INFO("project is running,req reboot fault");
    flush_file_systems();
    return kErrFailed;
  }
  delay = std::max(delay, kMinDelay);
  QZ_LOG_INFO("#action-power# sys will reboot after %dms", static_cast<int>(delay / 1ms));
  machine_.ux_status_shutdown_set();
  // Stored before the flag goes up, because user_action_monitor reads the delay once it sees the
  // flag; the other way round it could meet the initial zero and reboot on that tick.
  reboot_delay_ = delay;
  qz_platform_sal_publish(MSG_ID_UX_REBOOT, static_cast<std::uint32_t>(delay.count()));
  device_.reboot_requested = true;
  flush_file_systems();
  return kOk;
}

void SystemActions::ux_req_sys_shutdown() {
  // Marks the latest project as stopped, so that digests reported from here on are queued for
  // writing instead of held back.
  digests_.open();
  QZ_LOG_INFO("user cmd:sys shutdown");
  qz_platform_sal_publish(MSG_ID_SOFTWARE_SHUTDOWN, FT_CMD_STRUCT{});
  flush_file_systems();
}

void SystemActions::ux_wifi_restart_delay_ms(std::chrono::milliseconds delay) {
  QZ_LOG_INFO("wifi restart delay:%dms", static_cast<int>(delay.count()));
  wifi_restart_.set(delay);
}

Result SystemActions::ux_delay_shutdown_set(std::int32_t seconds) {
  if (seconds <= 0) {
    QZ_LOG_ERROR("delay shutdown param error:%d", seconds);
    return kErrBadArgument;
  }
  QZ_LOG_INFO("delay shutdown parm:%d S", seconds);
  shutdown_.set(std::chrono::seconds(seconds));
  return kOk;
}

void SystemActions::ux_delay_shutdown_cancel() {
  if (shutdown_.cancel()) {
    QZ_LOG_INFO("delay shutdown cancel");
  } else {
    QZ_LOG_WARN("delay shutdown is not set");
  }
}

Result SystemActions::ux_delay_prj_stop_set(std::int32_t seconds) {
  if (seconds <= 0) {
    QZ_LOG_ERROR("delay prj stop param error:%d", seconds);
    return kErrBadArgument;
  }
  if (device_.state != UxState::kCapture) {
    QZ_LOG_ERROR("ux state is not state_capture!");
    return kErrFailed;
  }
  QZ_LOG_INFO("delay shutdown parm:%d S", seconds);
  project_stop_.set(std::chrono::seconds(seconds));
  return kOk;
}

void SystemActions::ux_delay_prj_stop_cancel() {
  if (project_stop_.cancel()) {
    QZ_LOG_INFO("delay prj stop cancel");
  } else {
    QZ_LOG_WARN("delay prj stop is not set");
  }
}

void SystemActions::on_capture_closed() {
  // A timer left over from this capture could otherwise stop the next one.
  if (project_stop_.cancel()) QZ_LOG_INFO("prj stop,delay prj stop auto cancel");
}

void SystemActions::user_action_monitor() {
  // Ticks count only while a reboot is requested. With the 100 ms minimum, the reboot comes on the
  // first tick whose count times kTick reaches 100 ms.
  if (device_.reboot_requested && ++reboot_ticks_ * kTick >= reboot_delay_.load()) {
    reboot_ticks_ = 0;
    hal_emmc_umount(kCardFolder);
    flush_file_systems();
    run_program({"reboot"});
  }
  if (wifi_restart_.expire()) ux_wifi_restart();
}

void SystemActions::ft_action_monitor() {
  if (shutdown_.expire()) {
    ux_req_sys_shutdown();
    QZ_LOG_INFO("delay shutdown done");
  }
  if (!project_stop_.expire()) return;
  // Capture may have ended since the timer was set, so the state is checked again. expire() has
  // already cleared the timer, and a late request is simply dropped.
  if (device_.state == UxState::kCapture) {
    machine_.request_stop();
    QZ_LOG_INFO("delay prj stop done");
  } else {
    QZ_LOG_WARN("ux state is not state_capture!");
    QZ_LOG_INFO("reset delay prj stop");
  }
}

}  // namespace qz::ux
