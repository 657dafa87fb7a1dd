#pragma once

#include <atomic>
#include <mutex>
#include <optional>
#include <string>

#include "messages/app_link.h"
#include "messages/time.h"
#include "services/qz_ux/machine/battery_swap.h"
#include "services/qz_ux/machine/start_hold.h"
#include "services/qz_ux/project/project_recorder.h"
#include "services/qz_ux/status/health.h"
#include "services/qz_ux/status/reports.h"

namespace qz::ux {

const char* ux_get_scene_mode_string(project_scene scene);

// Whether it is a scene of the phone app. The others, the embedded ones, wait for a first pose.
bool ux_project_scene_quorvel(project_scene scene);

// Decides when the device is ready and when a project starts and stops:
//
//   init → ready → prepare → (prepare pose →) capture → wait close → ready ⇄ preview
//
// The main thread calls ux_state_machine() every tick; it never sleeps. All other functions take
// requests from any thread. The states are in state_machine.cpp, the start and stop of a project in
// project_control.cpp.
class StateMachine {
 public:
  struct Parts {
    DeviceState& device;
    Board& board;
    ReportStore& reports;
    Health& health;
    const Guarded<Identity>& identity;
    ProjectRecorder& recorder;
    const BatterySwap& battery_swap;
    std::function<bool()> in_upload_mode;
    std::function<void()> on_capture_closed;
  };

  explicit StateMachine(Parts parts) : parts_(std::move(parts)) {}

  // Leaves the first state, in which the service starts up.
  void finish_start_up();
  void ux_state_machine();

  // A start is only accepted here; the next tick carries it out. An empty name asks for one made
  // from the time. kErrBadArgument for an unusable name, kErrNameExists for one that is taken.
  Result ux_project_cmd_handler(std::string_view name, ProjectCommand command,
                                project_scene scene = {}, project_color color = {});

  // A stop that this service itself asks for. It also drops a start that is still pending.
  void request_stop() { command_ = ProjectCommand::kStop; }
  void press_key(PowerKey key) { key_ = key; }
  void ux_status_shutdown_set();

  // The navigation service may change the sensors' time only while no project runs or starts.
  bool permit_mcu_config(bool time_source_valid);
  void finish_mcu_config();
  // The time service's reference, which the change unsettles for some seconds: a start waits until
  // it is stable again, so that the cameras take pictures from a project's first second.
  void take_time_reference(SyncState state);

  Result ux_check_cloud_preview_handler(std::string_view path, CloudPreviewAction action);
  void ux_reset_check_cloud_preview_status();

  AppDeviceState ux_system_status_get() const;

 private:
  struct Request {
    std::string name;
    project_scene scene = project_scene::kOutdoor;
    project_color color;
  };

  void ux_state_init_func();
  void ux_state_ready_func();
  void ux_state_prepare_func();
  void ux_state_prepare_pose_func();
  void ux_state_capture_func();
  void ux_state_wait_close_func();
  void ux_state_preview_func();
  void ux_state_error_func();

  void enter(UxState state, LedStatus light);
  bool follow_shutdown();
  void log_transition();
  bool start_pending() const;
  bool preview_known() const;
  project_scene scene();

  Result accept_start(Request request);
  Result withdraw_start();
  Result switch_scene(project_scene scene, project_color color);
  bool take_start_request();
  void start_project();
  std::string default_project_name() const;
  bool ux_project_stop_monitor();
  void announce_stop(project_stop_reason reason);
  void refuse_start(const char* why);
  bool slam_failed_start() const;
  std::uint32_t close_project();

  const Parts parts_;
  std::atomic<ProjectCommand> command_ = ProjectCommand::kNone;
  std::atomic<PowerKey> key_ = PowerKey::kNone;

  // Held while a project starts, and by whatever must not overlap with that.
  std::mutex mutex_;
  Request request_;
  bool free_running_time_ = true;
  StartHold hold_;

  // The main thread's own.
  UxState logged_state_ = UxState::kNotInit;
  unsigned cool_down_ticks_ = 0;
  unsigned capture_ticks_ = 0;
  std::int64_t start_time_ = 0;                // Unix seconds
  std::int64_t prepare_time_ = 0;              // of leaving prepare
  std::int64_t pose_time_ = 0;                 // of leaving prepare pose
  std::chrono::milliseconds prepare_began_{};  // monotonic
  std::chrono::milliseconds stop_time_{};
  bool start_refused_ = false;
  std::uint32_t slam_start_failures_ = 0;  // as counted when the project started
  std::optional<std::chrono::milliseconds> preview_end_time_;
};

}  // namespace qz::ux
