#include "services/qz_nav/mcu/project_control.h"

#include <utility>

#include "framework/log/log.h"
#include "services/qz_nav/state/tick.h"

namespace qz::nav {
namespace {

constexpr int kCommandTimeoutTicks = 3 * kTicksPerSecond;
constexpr int kTimedTypeTimeoutTicks = kTicksPerSecond / 2;

bool expires(int& ticks_left) { return ticks_left > 0 && --ticks_left == 0; }

}  // namespace

void ProjectControl::request_start(Project project) {
  if (starting_ && !stop_ticks_) {
    starting_ = std::move(project);
  } else {
    waiting_ = std::move(project);
  }
}

void ProjectControl::request_stop() {
  waiting_.reset();
  if ((state_.recording() || starting_) && !stop_ticks_) stop_ticks_ = kCommandTimeoutTicks;
}

void ProjectControl::request_timed_type(TimedType type) {
  wanted_type_ = type;
  if (wanted_type_ != state_.timed_type) send_timed_type();
}

void ProjectControl::mcu_cmd_link_project_ctrl_handler() {
  count_down();
  if (state_.mcu_ready && !starting_ && !stop_sent_ && !type_ticks_) send_next_command();
}

void ProjectControl::mcu_cmd_link_project_ctrl_result_handler() {
  if (starting_) {
    state_.begin_project(*std::exchange(starting_, std::nullopt));
    start_ticks_ = 0;
  } else if (stop_sent_) {
    finish_stop();
  }
}

void ProjectControl::timed_type_accepted() {
  if (std::exchange(type_ticks_, 0) > 0) state_.timed_type = wanted_type_;
}

void ProjectControl::send_timed_type() {
  send_(MCU_LINK_CMD::kSetTimedType, encode_value(wanted_type_));
  type_ticks_ = kTimedTypeTimeoutTicks;
}

void ProjectControl::send_next_command() {
  if (!stop_ticks_ && !waiting_) return;
  const ProjectCommand command = stop_ticks_ ? ProjectCommand::kStop : ProjectCommand::kStart;
  const bool sent = send_(MCU_LINK_CMD::kProjectCtrl, encode_value(command)) == kOk;
  if (command == ProjectCommand::kStop) {
    stop_sent_ = true;
    return;
  }
  if (sent) {
    starting_ = std::move(waiting_);
    start_ticks_ = kCommandTimeoutTicks;
  }
  waiting_.reset();
}

void ProjectControl::count_down() {
  if (expires(type_ticks_)) QZ_LOG_ERROR("mcu cmd link cfg wait timeout!");
  if (expires(start_ticks_) || expires(stop_ticks_)) {
    QZ_LOG_ERROR("mcu cmd link project ctrl timeout!");
    starting_.reset();
    start_ticks_ = 0;
    finish_stop();
  }
}

void ProjectControl::finish_stop() {
  stop_ticks_ = 0;
  stop_sent_ = false;
  state_.end_project();
}

}  // namespace qz::nav
