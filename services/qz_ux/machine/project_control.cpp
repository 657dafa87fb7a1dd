// The state machine's part in the start and the stop of a project.

#include "framework/bus/bus.h"
#include "framework/log/log.h"
#include "messages/events.h"
#include "services/qz_ux/machine/state_machine.h"
#include "services/qz_ux/project/project_folder.h"

namespace qz::ux {
namespace {

std::string start_time_text(std::int64_t unix_time) {
  return format_local_time("%Y-%m-%d-%H%M%S", unix_time);
}

// Takes the record by value because it sets store_raw in its own copy; a new project and a scene
// change both pass through here.
void announce_start(project_start_info record) {
  record.store_raw = 1;
  QZ_LOG_INFO("#action-project# project start,scene mode:%s",
              ux_get_scene_mode_string(record.scene));
  qz_platform_sal_publish(MSG_ID_PROJECT_START, record);
}

}  // namespace

const char* ux_get_scene_mode_string(project_scene scene) {
  using enum project_scene;
  constexpr std::pair<project_scene, const char*> kNames[] = {
      {kOutdoor, "outdoor"},      {kAuto, "auto"},
      {kIndoor, "indoor"},        {kVast, "vast"},
      {kNoContact, "no contact"}, {kTunnel, "tunnel"},
      {kContact, "contact"},      {kSmallScene, "small scene"}};
  for (const auto& [code, name] : kNames) {
    if (code == scene) return name;
  }
  return "unkown";
}

// This is a range check, so it depends on the order of the enumerators: a scene inserted between
// the two bounds would count as one of this group.
bool ux_project_scene_quorvel(project_scene scene) {
  return scene >= project_scene::kOutdoor && scene <= project_scene::kNoContact;
}

// Locks because switch_scene() can change the scene from another thread while a project runs. A
// caller must not already hold mutex_, which is not recursive.
project_scene StateMachine::scene() {
  const std::lock_guard lock(mutex_);
  return request_.scene;
}

Result StateMachine::ux_project_cmd_handler(std::string_view name, ProjectCommand command,
                                            project_scene scene, project_color color) {
  const std::lock_guard lock(mutex_);
  if (command == ProjectCommand::kStart) return accept_start({std::string(name), scene, color});
  // Tested ahead of the recording check because the start is still just a stored request here,
  // with no project to stop.
  if (command == ProjectCommand::kStop && parts_.device.state == UxState::kReady &&
      start_pending()) {
    return withdraw_start();
  }
  if ((command != ProjectCommand::kStop && command != ProjectCommand::kHold) ||
      !parts_.device.recording()) {
    return kErrFailed;
  }
  command_ = command;
  return kOk;
}

// The caller holds mutex_. Nothing is stored until every check has passed, so a refused request
// leaves an earlier one untouched.
Result StateMachine::accept_start(Request request) {
  if (!parts_.battery_swap.bat_switch_project_start_permit_get()) {
    QZ_LOG_ERROR("bat switch running, forbid to start project!");
    return kErrFailed;
  }
  if (preview_known()) {
    QZ_LOG_ERROR("check_cloud preview running, forbid to start project!");
    return kErrFailed;
  }
  // While a project records, a start request means a change of scene; its name is ignored and no
  // second project is opened.
  if (parts_.device.recording()) return switch_scene(request.scene, request.color);
  if (parts_.device.state != UxState::kReady) {
    QZ_LOG_ERROR("ux not ready! refuse to start project!");
    return kErrFailed;
  }
  if (start_pending()) {
    QZ_LOG_ERROR("a project start is pending, refuse to start project!");
    return kErrFailed;
  }
  // A generated name goes through the same validity and duplicate checks as one that was given.
  if (request.name.empty()) request.name = default_project_name();
  if (!is_valid_new_project_name(request.name)) {
    QZ_LOG_ERROR("project name invalid!");
    return kErrBadArgument;
  }
  if (project_exist(request.name)) {
    QZ_LOG_ERROR("project name conflict! name: %s", request.name.c_str());
    return kErrNameExists;
  }
  QZ_LOG_INFO("project name: %s", request.name.c_str());
  // The ready tick reads the request and the command under the same mutex, so it cannot see the
  // command with an older request.
  request_ = std::move(request);
  command_ = ProjectCommand::kStart;
  return kOk;
}

// A start that waits for the time has made nothing yet: withdrawn, it leaves nothing behind.
Result StateMachine::withdraw_start() {
  command_ = ProjectCommand::kNone;
  // start_pending() also counts a long key press as a waiting start, so clearing the command alone
  // could leave one behind.
  key_ = PowerKey::kNone;
  hold_.start_ended();
  QZ_LOG_INFO("#action-project# project start withdrawn by a stop, project name: %s",
              request_.name.c_str());
  return kOk;
}

Result StateMachine::switch_scene(project_scene scene, project_color color) {
  if (ux_project_scene_quorvel(scene)) {
    QZ_LOG_ERROR("quorvel scene forbid embedded project!");
    return kErrFailed;
  }
  // Asking for the scene already in use succeeds without another announcement.
  if (scene == request_.scene) return kOk;
  QZ_LOG_INFO("project scene from %u change to %u", static_cast<unsigned>(request_.scene),
              static_cast<unsigned>(scene));
  request_.scene = scene;
  request_.color = color;
  // Sent as the same message as a real start, but only scene and colour are filled in, not the
  // start time or path.
  announce_start({.scene = scene, .color = color});
  return kOk;
}

// Appends at most the last four characters of the serial number: "AB123456" gives "(SN-3456)"
// after the time. The std::min keeps the substr offset from wrapping below zero when the serial is
// shorter, so "12" gives "(SN-12)".
std::string StateMachine::default_project_name() const {
  constexpr std::size_t kSerialDigits = 4;
  const std::string serial = parts_.identity.get().sn;
  return start_time_text(parts_.board.unix_time()) + "(SN-" +
         serial.substr(serial.size() - std::min(serial.size(), kSerialDigits)) + ")";
}

// The key wins over a pending command, which is dropped.
bool StateMachine::take_start_request() {
  // Both requests are emptied whatever the outcome, so a key start refused below also uses up the
  // command and is not retried on the next tick.
  const bool commanded = command_.exchange(ProjectCommand::kNone) == ProjectCommand::kStart;
  if (key_.exchange(PowerKey::kNone) != PowerKey::kLongPress) return commanded;

  // A key press has not been through accept_start(), so system errors and a running battery swap
  // are checked here instead.
  if (const std::uint32_t errors = parts_.health.ux_sys_error_code_get(); errors != 0) {
    QZ_LOG_ERROR("key open project failed! sysErrCode=%u", errors);
    return false;
  }
  if (!parts_.battery_swap.bat_switch_project_start_permit_get()) {
    QZ_LOG_ERROR("bat switch running, forbid to start project!");
    return false;
  }
  request_ = {.name = default_project_name(), .scene = project_scene::kAuto};
  return true;
}

// Runs on the main thread with mutex_ held by the ready state. The recorder is opened first: if
// that fails, the state stays ready, nothing is announced and the request is gone.
void StateMachine::start_project() {
  const std::int64_t now = parts_.board.unix_time();
  const project_info info{.name = request_.name,
                          .device = parts_.identity.get(),
                          .lidar_sn = parts_.reports.get().lidar_sn,
                          .scene = request_.scene,
                          .color = request_.color,
                          .start_time = start_time_text(now),
                          .free_running_time = free_running_time_};
  if (const Result result = parts_.recorder.open(info, now); result != kOk) {
    // Only a file I/O failure raises the card error; other results just end the attempt.
    if (result != kErrFileIo) return;
    parts_.health.set_own_error(kCardIoError, true);
    QZ_LOG_ERROR("file system io error");
    return;
  }
  start_time_ = now;
  // Zero marks a phase not yet left. Capture counts its time from the latest of the three times,
  // so a project that skips a phase falls back on the earlier ones.
  prepare_time_ = pose_time_ = 0;
  capture_ticks_ = 0;
  // Cleared before the announcement, otherwise flags left from the previous project would move
  // this one straight through prepare.
  parts_.device.ready_flags &= ~(kProjectReady | kPoseReady);
  prepare_began_ = parts_.board.monotonic_time();
  start_refused_ = false;
  // Failures are recognised by a change in this count, so those of earlier projects do not matter:
  // with 2 stored here, a later 3 means that this start failed.
  slam_start_failures_ = parts_.reports.get().slam_start_failures;

  project_start_info record{.scene = info.scene, .color = info.color};
  set_text(record.start_time, info.start_time);
  set_text(record.path, project_path(info.name).native());
  if (parts_.device.ready_debug) {
    enter(UxState::kCapture, LedStatus::kWork);
    QZ_LOG_INFO("ux state become to capture! debug project path: %s, g_uxProjectStartTime=%u",
                record.path, static_cast<unsigned>(now));
  } else {
    enter(UxState::kPrepare, LedStatus::kWorkInit);
    QZ_LOG_INFO("ux state become to prepare! project path: %s, g_uxProjectStartTime=%u",
                record.path, static_cast<unsigned>(now));
  }
  // Comes last, so that the flags are reset and the new state is entered before other services
  // react.
  announce_start(record);
}

// Also when this project was stopped before the SLAM service had answered its start: it then has
// nothing to stop, and does not answer the stop.
bool StateMachine::slam_failed_start() const {
  return parts_.reports.get().slam_start_failures != slam_start_failures_;
}

// Consumes a stop request and announces the stop; on true, the caller must go on to
// close_project(). During the cool-down it returns before touching the request, so an early stop
// stays stored and acts once the count reaches zero.
bool StateMachine::ux_project_stop_monitor() {
  if (cool_down_ticks_ > 0) return false;
  const bool commanded = command_.exchange(ProjectCommand::kNone) == ProjectCommand::kStop;
  if (key_.exchange(PowerKey::kNone) != PowerKey::kLongPress && !commanded) return false;
  // A battery swap blocks the stop unless the device is shutting down or has a system error. The
  // request has already been consumed, so a refused stop must be asked for again.
  if (!parts_.device.shutting_down && !parts_.health.has_system_error() &&
      !parts_.battery_swap.bat_switch_project_stop_permit_get()) {
    QZ_LOG_ERROR("bat switch running, forbid to stop project!");
    return false;
  }

  auto reason = project_stop_reason::kNormal;
  // Low battery is given as the reason only for a commanded stop; one made with the key alone is
  // reported as normal.
  if (const Reports reports = parts_.reports.get();
      commanded && reports.ux_large_battery_low_soc_for_fast_stop()) {
    reason = project_stop_reason::kLowBattery;
    QZ_LOG_INFO("#action-project# project stop by low battery, soc=%d", reports.battery_level);
  }
  announce_stop(reason);
  return true;
}

void StateMachine::announce_stop(project_stop_reason reason) {
  // Must precede the publish: cleared afterwards, it could wipe out the answer to this very stop
  // and leave the closing state waiting.
  parts_.device.ready_flags &= ~kProjectStopped;
  parts_.recorder.prepare_for_stop();
  QZ_LOG_INFO("#action-project# project stop, reason=%u", static_cast<unsigned>(reason));
  // The minimum closing time is measured from here on the monotonic clock, so a change of system
  // time does not affect it.
  stop_time_ = parts_.board.monotonic_time();
  qz_platform_sal_publish(MSG_ID_PROJECT_STOP, reason);
}

// Returns the Unix time of the stop.
std::uint32_t StateMachine::close_project() {
  const std::int64_t now = parts_.board.unix_time();
  // The system time may have been set back during the project: a start at 1000 and a stop at 990
  // give a duration of 0, not -10.
  parts_.recorder.close(std::max<std::int64_t>(now - start_time_, 0));
  enter(UxState::kWaitClose, LedStatus::kSave);
  return static_cast<std::uint32_t>(now);
}

}  // namespace qz::ux
