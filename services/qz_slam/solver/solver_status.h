#pragma once

#include <mutex>

#include "messages/status.h"

namespace qz::laser {

// What the solver has said about itself, kept for the status record. Thread-safe.
class SolverStatus {
 public:
  // Returns true when this state ends the project's initialisation.
  bool laser_slam_state_out(int state, int sub_state, int sub_progress, bool gate_open);
  void laser_slam_progress(int percent, int remaining_seconds);
  void report_unrecoverable_error();

  // Every 100 ms. Returns true when the initialisation has taken too long.
  bool step_watchdog(bool gate_open);

  void end_project();

  bool initialised() const;

  // Fills in the solver's fields and adds its error bits. Degraded operation, an unrecoverable
  // error and a progress of 100 are each reported once.
  void report(LSLAM_NOTIFY_STRUCT& record);

 private:
  void take_state(int state);

  mutable std::mutex mutex_;
  int state_ = 0;
  int sub_state_ = 0;
  int sub_progress_ = 0;
  int percent_ = 0;
  int remaining_seconds_ = 0;
  int initialising_steps_ = 0;
  bool initialised_ = false;
  std::uint8_t error_code_ = 0;
  std::uint32_t error_bits_ = 0;
};

}  // namespace qz::laser
