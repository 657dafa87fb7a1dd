#pragma once

#include "services/qz_nav/mcu/mcu_protocol.h"
#include "services/qz_nav/state/nav_state.h"

namespace qz::nav {

// Starts and stops projects on the microcontroller, and begins and ends them in NavState when it
// has accepted. Also owns NavState::timed_type, since a change of time base must be over before a
// project command goes out. A change is tried only when the user-experience service permits it,
// which it does only while no project starts: one that is not accepted in time is given up and
// asked for again, never sent with a project command.
class ProjectControl {
 public:
  ProjectControl(NavState& state, McuSender send) : state_(state), send_(std::move(send)) {}

  // A start that follows a stop waits until that is over.
  void request_start(Project project);

  // Takes effect within 3 s, whether or not the microcontroller answers.
  void request_stop();

  // Whether a project runs that nobody has asked to stop.
  bool running() const { return state_.recording() && !stop_ticks_; }

  void request_timed_type(TimedType type);

  // One tick.
  void mcu_cmd_link_project_ctrl_handler();

  // The microcontroller has accepted a project command, or the time base.
  void mcu_cmd_link_project_ctrl_result_handler();
  void timed_type_accepted();

 private:
  void send_timed_type();
  void send_next_command();
  void count_down();
  void finish_stop();

  NavState& state_;
  const McuSender send_;

  std::optional<Project> waiting_;   // its start has not been sent yet
  std::optional<Project> starting_;  // its start has not been accepted yet
  bool stop_sent_ = false;
  TimedType wanted_type_ = TimedType::kFake;

  // Ticks left; 0 when nothing of the kind is under way.
  int start_ticks_ = 0;
  int stop_ticks_ = 0;
  int type_ticks_ = 0;
};

}  // namespace qz::nav
