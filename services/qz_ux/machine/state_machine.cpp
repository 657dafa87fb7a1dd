/*
 * Advances the device by one state function per tick, driven by ready flags, service reports and
 * stored requests. Handlers on other threads leave a command or key in an atomic, or set the
 * preview state under mutex_, and the tick acts on it later. The ready state holds that mutex
 * while it decides on a start, so previews, time changes and new commands cannot overlap with it.
 * Running states consume stop requests through ux_project_stop_monitor(), then pass through the
 * closing state, which waits for the SLAM service's answer unless none is due.
 */
#include "services/qz_ux/machine/state_machine.h"

#include "framework/bus/bus.h"
#include "framework/log/log.h"
#include "messages/events.h"

namespace qz::ux {
namespace {

using namespace std::chrono_literals;
using enum UxState;

// After a start, the other services get this long before they can be told to stop.
constexpr unsigned kCoolDownTicks = 60;
// Counted from the announcement of the stop, and kept even if the answer comes at once.
constexpr auto kMinCloseTime = 3s;
// Well beyond the SLAM service's own 30 s limit for its initialisation, which it reports.
constexpr auto kPrepareTimeout = 60s;
// Leaves the app link the time to report the end of a preview.
constexpr auto kPreviewLinger = 2s;

struct StateRow {
  const char* name;
  AppDeviceState shown_to_app;
};

// Indexed by UxState.
constexpr StateRow kStates[] = {
    {"not init", AppDeviceState::kInitialising}, {"init", AppDeviceState::kInitialising},
    {"ready", AppDeviceState::kReady},           {"prepare", AppDeviceState::kOpening},
    {"prepare_pose", AppDeviceState::kOpening},  {"capture", AppDeviceState::kWorking},
    {"wait close", AppDeviceState::kClosing},    {"shutdown", AppDeviceState::kPoweringOff},
    {"preview", AppDeviceState::kPreview},       {"error", AppDeviceState::kError},
};

// The clamp gives a value beyond the table the error row instead of reading past its end.
const StateRow& row_of(UxState state) {
  return kStates[static_cast<std::size_t>(std::min(state, kError))];
}

// Narrows the 64-bit time to match the %u in the log formats.
unsigned as_logged(std::int64_t unix_time) { return static_cast<unsigned>(unix_time); }

}  // namespace

// Ticks do nothing until this has run. A shutdown requested during start-up takes precedence, and
// the init state is then skipped.
void StateMachine::finish_start_up() {
  if (follow_shutdown()) return;
  parts_.device.state = kInit;
  QZ_LOG_INFO("ux init Success!");
}

void StateMachine::ux_state_machine() {
  log_transition();  // one that another thread made
  // Counted down before the state runs. The 60 set at the end of the tick that leaves ready is 59
  // on the next tick and reaches 0 on the 60th, the first that can accept a stop.
  if (cool_down_ticks_ > 0) --cool_down_ticks_;
  switch (parts_.device.state) {
    case kNotInit:
    case kShutdown:
      break;
    case kInit:
      ux_state_init_func();
      break;
    case kReady:
      ux_state_ready_func();
      break;
    case kPrepare:
      ux_state_prepare_func();
      break;
    case kPreparePose:
      ux_state_prepare_pose_func();
      break;
    case kCapture:
      ux_state_capture_func();
      break;
    case kWaitClose:
      ux_state_wait_close_func();
      break;
    case kPreview:
      ux_state_preview_func();
      break;
    case kError:
      ux_state_error_func();
      break;
    default:
      parts_.device.state = kError;
      QZ_LOG_ERROR("ux machine state: error");
  }
  log_transition();
}

// Compares with the state last logged, so it also catches changes made between ticks; two changes
// between calls appear as one. The cool-down is armed here, on any departure from ready, which is
// why this must run after the state function too.
void StateMachine::log_transition() {
  const UxState state = parts_.device.state;
  if (state == logged_state_) return;
  if (logged_state_ == kReady) cool_down_ticks_ = kCoolDownTicks;
  QZ_LOG_INFO("#state-system# system status: %s --> %s", row_of(logged_state_).name,
              row_of(state).name);
  logged_state_ = state;
}

AppDeviceState StateMachine::ux_system_status_get() const {
  // A start that waits for the time is shown as under way.
  if (parts_.device.state == kReady && start_pending()) return AppDeviceState::kOpening;
  return row_of(parts_.device.state).shown_to_app;
}

void StateMachine::enter(UxState state, LedStatus light) {
  parts_.device.state = state;
  parts_.board.show(light);
}

// Only sets the flag; the states act on it in their own tick. Prepare, prepare pose and capture do
// not look at it, so a running project must first be stopped. Repeated calls log once.
void StateMachine::ux_status_shutdown_set() {
  parts_.recorder.md5_queue().open();
  if (!parts_.device.shutting_down.exchange(true)) QZ_LOG_INFO("ux status shutdown set");
}

// On true the state has already been changed, so the caller must return without entering another
// one.
bool StateMachine::follow_shutdown() {
  if (!parts_.device.shutting_down) return false;
  parts_.device.state = kShutdown;
  QZ_LOG_INFO("ux state become to shutdown");
  return true;
}

void StateMachine::ux_state_init_func() {
  if (follow_shutdown()) return;
  // Key presses made before the device is ready are dropped on each tick, so that they do not
  // start a project as soon as it is.
  key_ = PowerKey::kNone;
  // All required flags must be set together. In debug mode without a GNSS board, the
  // microcontroller's flag alone is enough.
  std::uint32_t needed = kMcuReady;
  if (!parts_.device.ready_debug) needed |= kLaserReady | kCameraReady;
  if (ux_gnss_board_required()) needed |= kGnssBoardReady;
  if (!parts_.device.has(needed)) return;
  enter(kReady, LedStatus::kReady);
  QZ_LOG_INFO("ux state become to state_ready!");
}

// Holds mutex_ throughout, so no request can change between the checks and the start. The order of
// the tests matters: the state comes first so that a shutdown does not overwrite a preview, and
// holds() comes last because each call counts a tick. While it holds, the request stays stored for
// a later tick.
void StateMachine::ux_state_ready_func() {
  const std::lock_guard lock(mutex_);
  // A preview may have begun since the dispatch.
  if (parts_.device.state != kReady || follow_shutdown() ||
      hold_.holds(parts_.board.monotonic_time())) {
    return;
  }
  const bool starting = take_start_request();
  hold_.start_ended();  // no start waits any more
  if (starting) {
    start_project();
  } else {
    parts_.board.show(parts_.in_upload_mode() ? LedStatus::kUpload : LedStatus::kReady);
  }
}

void StateMachine::ux_state_prepare_func() {
  parts_.recorder.ux_refresh_slam_out_param_from_fifo();
  // Readiness is tested before a stop, so a stop that arrives in the same tick stays stored for
  // the next state. A stop in turn comes before a SLAM failure and the timeout, and then closes
  // the project as an ordinary stop.
  if (parts_.device.has(kProjectReady)) {
    prepare_time_ = parts_.board.unix_time();
    if (ux_project_scene_quorvel(scene())) {
      enter(kCapture, LedStatus::kWork);
      QZ_LOG_INFO("ux state become to capture! g_uxProjectPrepareTime=%u",
                  as_logged(prepare_time_));
    } else {
      enter(kPreparePose, LedStatus::kWorkInit);
      QZ_LOG_INFO("ux state become to prepare pose! g_uxProjectPrepareTime=%u",
                  as_logged(prepare_time_));
    }
  } else if (ux_project_stop_monitor()) {
    const unsigned time = close_project();
    QZ_LOG_INFO("ux state become to wait close! g_uxProjectPrepareTime=%u", time);
  } else if (slam_failed_start()) {
    refuse_start("slam could not start the project");
  } else if (parts_.board.monotonic_time() - prepare_began_ >= kPrepareTimeout) {
    refuse_start("slam not ready after 60s");
  }
}

// The SLAM service did not start the project: the others are told to close what they opened, and
// no stop of the SLAM service is waited for.
void StateMachine::refuse_start(const char* why) {
  QZ_LOG_ERROR("#action-project# %s, project start refused", why);
  // Lets the closing state finish without kProjectStopped, which announce_stop() clears and a
  // service that did not start may not set again.
  start_refused_ = true;
  announce_stop(project_stop_reason::kNormal);
  const unsigned time = close_project();
  QZ_LOG_INFO("ux state become to wait close! g_uxProjectPrepareTime=%u", time);
}

// Only scenes outside the ux_project_scene_quorvel() range come here. The fifo is read on every
// tick, as in prepare and capture.
void StateMachine::ux_state_prepare_pose_func() {
  parts_.recorder.ux_refresh_slam_out_param_from_fifo();
  if (parts_.device.has(kPoseReady)) {
    pose_time_ = parts_.board.unix_time();
    enter(kCapture, LedStatus::kWork);
    QZ_LOG_INFO("ux state become to capture! g_uxProjectPreparePoseTime=%u", as_logged(pose_time_));
  } else if (ux_project_stop_monitor()) {
    const unsigned time = close_project();
    QZ_LOG_INFO("ux state become to wait close! g_uxProjectPreparePoseTime=%u", time);
  }
}

void StateMachine::ux_state_capture_func() {
  ProjectRecorder& recorder = parts_.recorder;
  recorder.ux_refresh_slam_out_param_from_fifo();
  // Once a second the work time is recomputed from the clock, not from ticks, so late ticks add no
  // drift. With a start at 1000, prepare left at 1008, the pose at 1015 and now 1075, it is 60
  // seconds. A clock set back gives 0.
  if (++capture_ticks_ % kTicksPerSecond == 0) {
    const std::int64_t capture_began = std::max({start_time_, prepare_time_, pose_time_});
    recorder.set_work_time(std::max<std::int64_t>(parts_.board.unix_time() - capture_began, 0));
  }
  recorder.save_progress();
  if (!ux_project_stop_monitor()) return;

  const unsigned time = close_project();
  parts_.on_capture_closed();
  // Replaces the closing state that close_project() has just entered: a debug project returns to
  // ready without waiting for an answer or the minimum time.
  if (parts_.device.ready_debug) {
    enter(kReady, LedStatus::kReady);
    QZ_LOG_INFO("ux state become to ready! debug");
  } else {
    QZ_LOG_INFO("ux state become to wait close! projectStopTime=%u", time);
  }
}

// Needs both an end to the waiting for SLAM and the minimum time: a stop at 10000 ms answered at
// 10400 ms returns to ready at 13000 ms. A shutdown cuts this short; if both are met first, the
// ready state follows the shutdown on its next tick.
void StateMachine::ux_state_wait_close_func() {
  if ((parts_.device.has(kProjectStopped) || start_refused_ || slam_failed_start()) &&
      parts_.board.monotonic_time() - stop_time_ >= kMinCloseTime) {
    // A long press during closing would otherwise be taken as the start of a new project.
    key_ = PowerKey::kNone;
    start_refused_ = false;
    enter(kReady, LedStatus::kReady);
    QZ_LOG_INFO("ux state become to ready!");
  } else if (parts_.device.shutting_down) {
    parts_.device.state = kShutdown;
    QZ_LOG_INFO("ux state force change from closing to shutdown");
  }
}

void StateMachine::ux_state_preview_func() {
  if (follow_shutdown()) return;
  const auto now = parts_.board.monotonic_time();
  // A status that is not final clears the end time, so the linger begins anew with the next final
  // one. A final status first seen at 5000 ms ends the preview at 7000 ms.
  if (!is_final(parts_.reports.get().cloud_preview)) {
    preview_end_time_.reset();
  } else if (!preview_end_time_) {
    preview_end_time_ = now;
  } else if (now - *preview_end_time_ >= kPreviewLinger) {
    QZ_LOG_INFO("g_uxStatus has not change after 2s");
    ux_reset_check_cloud_preview_status();
  }
}

void StateMachine::ux_state_error_func() {
  if (!follow_shutdown()) QZ_LOG_ERROR("ux state is state_error!");
}

// The lock joins the state check and the permission into one decision, so no project can start
// between them.
bool StateMachine::permit_mcu_config(bool time_source_valid) {
  const std::lock_guard lock(mutex_);
  const UxState state = parts_.device.state;
  if (state != kReady || !time_source_valid) {
    QZ_LOG_INFO("ux refuse nav to config mcu, ux status is %u", static_cast<unsigned>(state));
    return false;
  }
  return hold_.permit(start_pending());
}

void StateMachine::finish_mcu_config() {
  const std::lock_guard lock(mutex_);
  // Nothing sets this back to true, so each project started from now on records that its time is
  // not free-running.
  free_running_time_ = false;
  hold_.complete(parts_.board.monotonic_time());
}

void StateMachine::take_time_reference(SyncState state) {
  const std::lock_guard lock(mutex_);
  hold_.take_reference(state);
}

bool StateMachine::start_pending() const {
  return command_ == ProjectCommand::kStart || key_ == PowerKey::kLongPress;
}

bool StateMachine::preview_known() const {
  return parts_.reports.get().cloud_preview != CloudPreviewStatus::kNone;
}

Result StateMachine::ux_check_cloud_preview_handler(std::string_view path,
                                                    CloudPreviewAction action) {
  const std::lock_guard lock(mutex_);
  if (parts_.device.ux_project_running()) {
    QZ_LOG_ERROR("Laser SLAM is running, cloud preview is forbidden");
    return kErrFailed;
  }
  // A known preview is accepted outside ready as well, so that further actions can reach one
  // already under way.
  if (parts_.device.shutting_down || (parts_.device.state != kReady && !preview_known())) {
    QZ_LOG_ERROR("ux not ready! refuse to check cloud preview!");
    return kErrFailed;
  }
  check_cloud_preview_req request{.action = action};
  set_full_text(request.path, path);
  qz_platform_sal_publish(MSG_ID_CHECK_CLOUD_PREVIEW, request);
  QZ_LOG_INFO("publish MSG_ID_CHECK_CLOUD_PREVIEW with file path: %.200s, action: %d", request.path,
              static_cast<int>(action));
  // Set under the mutex that the ready state takes before it checks the state again, so a tick
  // already dispatched cannot start a project over the preview.
  parts_.device.state = kPreview;
  return kOk;
}

// Takes mutex_ itself, so the caller must not hold it.
void StateMachine::ux_reset_check_cloud_preview_status() {
  const std::lock_guard lock(mutex_);
  parts_.reports.with([](Reports& reports) { reports.cloud_preview = CloudPreviewStatus::kNone; });
  UxState expected = kPreview;
  // Goes to ready only from preview: if a shutdown has changed the state meanwhile, the exchange
  // fails and that state stands.
  parts_.device.state.compare_exchange_strong(expected, kReady);
}

}  // namespace qz::ux
