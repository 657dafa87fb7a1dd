#include "services/qz_ux/machine/battery_swap.h"

#include "framework/bus/bus.h"
#include "framework/log/log.h"
#include "framework/util/thread.h"
#include "messages/app_link.h"
#include "messages/events.h"

namespace qz::ux {
namespace {

using State = BatterySwap::State;
using enum State;

constexpr unsigned kReadyTimeoutTicks = 60 * kTicksPerSecond;

const char* name_of(State state) {
  constexpr const char* kNames[] = {"idle",      "start",   "user confirm", "wait laser",
                                    "wait slam", "success", "timeout"};
  return kNames[static_cast<std::size_t>(state)];
}

}  // namespace

void BatterySwap::bat_switch_init() {
  if (thread_.joinable()) {
    QZ_LOG_WARN("bat switch monitor task running already");
    return;
  }
  thread_ = start_thread("batSwitch", [this](std::stop_token stop) {
    QZ_LOG_INFO("bat switch monitor task start");
    while (sleep_unless_stopped(stop, kTick)) tick();
  });
}

void BatterySwap::bat_switch_user_confirm_set(std::uint8_t answer) {
  QZ_LOG_INFO("bat switch user confirm is %u", answer);
  answer_ = answer;
}

void BatterySwap::bat_switch_msg_handler(BatterySwapReady ready) {
  if (ready == BatterySwapReady::kLaser) {
    laser_ready_ = true;
    QZ_LOG_INFO("bat switch laser ready");
  } else if (ready == BatterySwapReady::kSlam) {
    slam_ready_ = true;
    QZ_LOG_INFO("bat switch slam ready");
  } else {
    QZ_LOG_ERROR("bat switch unknown readyFlag=%u", static_cast<unsigned>(ready));
  }
}

void BatterySwap::tick() {
  ++ticks_in_state_;
  if (const State next = bat_switch_status_handler(); next != state_) {
    QZ_LOG_INFO("bat switch status to %s", next == kUserConfirm ? "confirm" : name_of(next));
    QZ_LOG_INFO("#action-bat_sw# battery switch status: %s --> %s", name_of(state_), name_of(next));
    state_ = next;
    ticks_in_state_ = 0;
  }
  bat_switch_status_monitor();
}

// The states that last are reported on entry and then every second; the others report themselves.
void BatterySwap::bat_switch_status_monitor() {
  const bool lasting = state_ == kUserConfirm || state_ == kWaitLaser || state_ == kWaitSlam;
  if (lasting && ticks_in_state_ % kTicksPerSecond == 0) tell_app();
}

State BatterySwap::bat_switch_status_handler() {
  switch (state_) {
    case kIdle:
      start_permit_ = stop_permit_ = true;
      return battery_removed() ? kStart : kIdle;
    case kStart:
      return bat_switch_start_handler();
    case kUserConfirm:
      return bat_switch_confirm_handler();
    case kWaitLaser:
      return bat_swicth_wait_laser_handler();
    case kWaitSlam:
      return bat_swicth_wait_slam_handler();
    case kTimeout:
      stop_project();
      [[fallthrough]];
    case kSuccess:
      tell_app();
  }
  return kIdle;
}

State BatterySwap::bat_switch_start_handler() {
  tell_app();
  paused_ = device_.ux_project_running();
  if (paused_) {
    QZ_LOG_INFO("#action-project# project pause");
    qz_platform_sal_publish(MSG_ID_PROJECT_PAUSE);
  }
  start_permit_ = stop_permit_ = false;
  laser_ready_ = slam_ready_ = slam_fault_ = false;
  answer_ = kNoAnswer;
  return kUserConfirm;
}

State BatterySwap::bat_switch_confirm_handler() {
  const std::uint8_t answer = answer_;
  const bool answered = answer == kAnswerStop || answer == kAnswerContinue;
  if (battery_removed() || (paused_ && !answered)) return kUserConfirm;

  continuing_ = paused_ && answer == kAnswerContinue;
  if (continuing_) {
    QZ_LOG_INFO("#action-project# project resume");
    qz_platform_sal_publish(MSG_ID_PROJECT_RESUME);
  } else if (paused_) {
    stop_project();
  }
  answer_ = kNoAnswer;
  return kWaitLaser;
}

State BatterySwap::bat_swicth_wait_laser_handler() {
  if (laser_ready_) return continuing_ ? kWaitSlam : kSuccess;
  if (battery_removed()) return kStart;
  return waited_too_long() ? kTimeout : kWaitLaser;
}

State BatterySwap::bat_swicth_wait_slam_handler() {
  if (slam_ready_) return kSuccess;
  if (battery_removed()) return kStart;
  if (waited_too_long()) return kTimeout;
  if (!slam_fault_.exchange(false)) return kWaitSlam;
  QZ_LOG_ERROR("slam fault, bat switch status wait slam time out!");
  return kTimeout;
}

bool BatterySwap::waited_too_long() {
  if (ticks_in_state_ < kReadyTimeoutTicks) return false;
  QZ_LOG_ERROR("bat switch status %s time out!", name_of(state_));
  return true;
}

void BatterySwap::stop_project() {
  stop_permit_ = true;
  stop_project_();
}

void BatterySwap::tell_app() {
  app_.send(slam_bat_switch_status{.status = static_cast<std::uint8_t>(state_)});
}

}  // namespace qz::ux
