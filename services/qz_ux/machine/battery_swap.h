#pragma once

#include <atomic>
#include <functional>
#include <optional>
#include <thread>

#include "services/qz_ux/common/app_sender.h"
#include "services/qz_ux/common/device_state.h"
#include "services/qz_ux/status/reports.h"

namespace qz::ux {

// Carries a project across a change of battery: pauses it, asks the user, and resumes or stops it.
// The service feeds the inputs and obeys the permits but does not start the machine, so the permits
// stay granted. One thread ticks; any may call the rest.
class BatterySwap {
 public:
  // The app gets these numbers.
  enum class State : std::uint8_t {
    kIdle,
    kStart,
    kUserConfirm,
    kWaitLaser,
    kWaitSlam,
    kSuccess,
    kTimeout
  };

  BatterySwap(const DeviceState& device, const ReportStore& reports, AppSender& app,
              std::function<void()> stop_project)
      : device_(device), reports_(reports), app_(app), stop_project_(std::move(stop_project)) {}

  // Starts a thread that ticks.
  void bat_switch_init();
  void tick();

  bool bat_switch_project_start_permit_get() const { return start_permit_; }
  bool bat_switch_project_stop_permit_get() const { return stop_permit_; }

  // 0 stops the project, 1 continues it, anything else is no answer.
  void bat_switch_user_confirm_set(std::uint8_t answer);
  void bat_switch_msg_handler(BatterySwapReady ready);
  void bat_switch_slam_fault_set() { slam_fault_ = true; }

 private:
  static constexpr std::uint8_t kAnswerStop = 0, kAnswerContinue = 1, kNoAnswer = 2;

  State bat_switch_status_handler();
  State bat_switch_start_handler();
  State bat_switch_confirm_handler();
  State bat_swicth_wait_laser_handler();
  State bat_swicth_wait_slam_handler();
  void bat_switch_status_monitor();

  bool battery_removed() const { return reports_.get().power_supply == PowerSupply::kCapacity; }
  bool waited_too_long();
  void stop_project();
  void tell_app();

  const DeviceState& device_;
  const ReportStore& reports_;
  AppSender& app_;
  const std::function<void()> stop_project_;

  std::atomic<bool> start_permit_ = true, stop_permit_ = true;
  std::atomic<std::uint8_t> answer_ = kNoAnswer;
  std::atomic<bool> laser_ready_ = false, slam_ready_ = false, slam_fault_ = false;

  State state_ = State::kIdle;
  unsigned ticks_in_state_ = 0;
  bool paused_ = false;
  bool continuing_ = false;
  std::jthread thread_;
};

}  // namespace qz::ux
