/*
 * Runs the camera's state machine. The submit methods only record a command in one pending slot
 * under the mutex; tick then carries it out through a table of transitions, without holding the
 * mutex during the action, and frees the slot. While the slot is taken, further commands are
 * refused, except that a stop or shutdown is held for a later tick. The cameras are started and
 * stopped only in image mode; in the other modes the states change without them.
 */
#include "services/qz_camera/control/camera_machine.h"

#include <string>
#include <utility>

#include "framework/log/log.h"

namespace qz::camera {
namespace {

using enum ProcessStatus;

// This table and kCommandWords are indexed by the command's value, so both must keep the order of
// the CameraCommand enumerators.
constexpr const char* camera_cmd_table[] = {
    "CAMERA_CMD_IDLE",   "CAMERA_CMD_START",  "CAMERA_CMD_STOP",     "CAMERA_CMD_PAUSE",
    "CAMERA_CMD_RESUME", "CAMERA_CMD_SWITCH", "CAMERA_CMD_SHUTDOWN", "CAMERA_CMD_REBOOT"};
constexpr const char* kCommandWords[] = {"idle",   "start",  "stop",     "pause",
                                         "resume", "switch", "shutdown", "reboot"};
constexpr const char* kModeNames[] = {"CAMERA_MODE_IDLE", "CAMERA_MODE_IMAGE", "CAMERA_MODE_VIDEO"};

const char* name_of(ProcessStatus status) {
  constexpr const char* kNames[] = {"CAMERA_STATUS_INIT", "CAMERA_STATUS_READY",
                                    "CAMERA_STATUS_ERROR", "CAMERA_STATUS_START",
                                    "CAMERA_STATUS_PAUSE"};
  return kNames[static_cast<int>(status)];
}

CameraMode mode_of(project_scene scene) {
  switch (scene) {
    case project_scene::kOutdoor:
    case project_scene::kAuto:
    case project_scene::kIndoor:
    case project_scene::kVast:
    case project_scene::kNoContact:
    case project_scene::kSmallScene:
      return CAMERA_MODE_IMAGE;
    case project_scene::kTunnel:
      return CAMERA_MODE_VIDEO;
    default:
      return CAMERA_MODE_IDLE;
  }
}

bool stores_photos(const project_start_info& project) {
  const bool store = project.store_raw != 0 && !project.color.PrjCam();
  if (store) {
    QZ_LOG_INFO("存储照片文件和TP文件");
  } else {
    QZ_LOG_WARN("不存储照片文件和TP文件");
  }
  return store;
}

}  // namespace

// Check and entry share one lock, so two threads cannot both take the free slot. A stop that
// arrives while a stop is pending is not held, as the pending one does the work; the same goes for
// a shutdown.
void CameraMachine::submit(CameraCommand command) {
  const std::lock_guard lock(mutex_);
  if (!refuses(command)) {
    make_pending(command);
    return;
  }
  // Dropping one of these would leave the capture running and its containers unfinished.
  requests_.stop_held |= command == CAMERA_CMD_STOP && requests_.pending != command;
  requests_.shutdown_held |= command == CAMERA_CMD_SHUTDOWN && requests_.pending != command;
}

// An empty path asks for a change of scene instead of a new project. It becomes a switch only if
// the mode differs: outdoor to indoor needs none, outdoor to tunnel goes from image to video. With
// a path, the project is kept for camera_start to read.
void CameraMachine::submit_start(const project_start_info& project) {
  const std::lock_guard lock(mutex_);
  if (refuses(CAMERA_CMD_START)) return;
  const std::string path(text_of(project.path));
  QZ_LOG_INFO("camera_start_info: time = %s path = %s scene = %d color = %d storage = %d",
              std::string(text_of(project.start_time)).c_str(), path.c_str(),
              static_cast<int>(project.scene), project.color.bits, project.store_raw);
  capture_.set_storage(stores_photos(project));
  requests_.next_mode = mode_of(project.scene);
  if (!path.empty()) {
    requests_.project = project;
    QZ_LOG_INFO("camera_mode = %s", kModeNames[requests_.next_mode]);
    make_pending(CAMERA_CMD_START);
    return;
  }
  QZ_LOG_INFO("切换场景");
  QZ_LOG_INFO("camera_next_mode = %s", kModeNames[requests_.next_mode]);
  if (requests_.next_mode == requests_.mode) {
    QZ_LOG_WARN("camera mode no need to switch");
  } else {
    make_pending(CAMERA_CMD_SWITCH);
  }
}

// The slot stays taken until the action is over, so requests_.project cannot be replaced while
// camera_start reads it.
void CameraMachine::tick() {
  const CameraCommand command = requests().pending;
  if (command == CAMERA_CMD_IDLE) return;
  carry_out(command);
  take_next_command();
}

ProcessStatus CameraMachine::status() const {
  const std::lock_guard lock(mutex_);
  return status_;
}

bool CameraMachine::refuses(CameraCommand command) const {
  if (requests_.pending == CAMERA_CMD_IDLE) return false;
  QZ_LOG_WARN("%s cmd busy: camera_cmd = %s", kCommandWords[command],
              camera_cmd_table[requests_.pending]);
  return true;
}

void CameraMachine::make_pending(CameraCommand command) {
  requests_.pending = command;
  QZ_LOG_INFO("camera_cmd = %s",
              command == CAMERA_CMD_PAUSE ? "CAMERA_CMD_PASUE" : camera_cmd_table[command]);
}

// Releases one held command per call, the stop first. With both held, the stop runs in the next
// tick and the shutdown in the one after.
void CameraMachine::take_next_command() {
  const std::lock_guard lock(mutex_);
  requests_.pending = CAMERA_CMD_IDLE;
  if (std::exchange(requests_.stop_held, false)) {
    make_pending(CAMERA_CMD_STOP);
  } else if (std::exchange(requests_.shutdown_held, false)) {
    make_pending(CAMERA_CMD_SHUTDOWN);
  }
}

// A null action counts as success, and a failed action leads to kError from whatever state it
// began in. No row leads out of kError, where only a shutdown is accepted. A state and command
// without a row change nothing.
void CameraMachine::carry_out(CameraCommand command) {
  struct Transition {
    ProcessStatus from;
    CameraCommand command;
    bool (CameraMachine::*action)();
    ProcessStatus to;
  };
  static constexpr Transition kTransitions[] = {
      {kReady, CAMERA_CMD_START, &CameraMachine::camera_start, kRecording},
      {kReady, CAMERA_CMD_SHUTDOWN, nullptr, kReady},
      {kRecording, CAMERA_CMD_STOP, &CameraMachine::camera_stop, kReady},
      {kRecording, CAMERA_CMD_PAUSE, &CameraMachine::camera_pause, kPaused},
      {kRecording, CAMERA_CMD_SWITCH, &CameraMachine::switch_mode, kRecording},
      {kRecording, CAMERA_CMD_SHUTDOWN, &CameraMachine::camera_stop, kReady},
      {kRecording, CAMERA_CMD_REBOOT, &CameraMachine::reboot, kRecording},
      {kPaused, CAMERA_CMD_STOP, &CameraMachine::finish_paused, kReady},
      {kPaused, CAMERA_CMD_RESUME, &CameraMachine::camera_resume, kRecording},
      {kPaused, CAMERA_CMD_SHUTDOWN, &CameraMachine::finish_paused, kReady},
      {kError, CAMERA_CMD_SHUTDOWN, nullptr, kError},
  };
  const ProcessStatus from = status();
  for (const Transition& transition : kTransitions) {
    if (transition.from != from || transition.command != command) continue;
    const bool done = !transition.action || (this->*transition.action)();
    if (command == CAMERA_CMD_SHUTDOWN) QZ_LOG_INFO("#action-power# camera shutdown");
    // A switch or reboot that succeeds ends in the state it began in, so the status is neither set
    // nor logged again.
    if (const ProcessStatus to = done ? transition.to : kError; to != from) enter(to);
    return;
  }
  QZ_LOG_WARN("cmd invalid: camera_status = %s camera_cmd = %s", name_of(from),
              camera_cmd_table[command]);
}

void CameraMachine::enter(ProcessStatus status) {
  const std::lock_guard lock(mutex_);
  status_ = status;
  if (status == kError) {
    QZ_LOG_ERROR("camera_status = %s", name_of(status));
  } else {
    QZ_LOG_INFO("camera_status = %s", name_of(status));
  }
}

CameraMachine::Requests CameraMachine::requests() const {
  const std::lock_guard lock(mutex_);
  return requests_;
}

// The mode is taken first, because run_capture decides by it whether the cameras start, and the
// project is begun before frames can arrive.
bool CameraMachine::camera_start() {
  take_next_mode();
  capture_.begin_project(requests().project);
  if (!run_capture(&CaptureControl::rk_mpi_start, "start")) return false;
  QZ_LOG_INFO("#action-project# camera start success");
  return true;
}

// The project is finished only after a successful stop. This is what sets a stop apart from
// camera_pause, which leaves the project open for a resume.
bool CameraMachine::camera_stop() {
  if (!run_capture(&CaptureControl::rk_mpi_stop, "stop")) return false;
  capture_.finish_project();
  QZ_LOG_INFO("#action-project# camera stop success");
  return true;
}

bool CameraMachine::camera_pause() {
  if (!run_capture(&CaptureControl::rk_mpi_stop, "pause")) return false;
  QZ_LOG_INFO("camera pause success");
  return true;
}

bool CameraMachine::camera_resume() {
  if (!run_capture(&CaptureControl::rk_mpi_start, "resume")) return false;
  QZ_LOG_INFO("camera resume success");
  return true;
}

// The pause has stopped the capture already, so only the project remains to be finished.
bool CameraMachine::finish_paused() {
  capture_.finish_project();
  return true;
}

// The pause goes by the old mode and the resume by the new one. From image to video the cameras
// stop and stay off; from video to image the pause does nothing and the resume starts them.
bool CameraMachine::switch_mode() {
  if (!camera_pause()) return false;
  take_next_mode();
  if (!camera_resume()) return false;
  QZ_LOG_INFO("camera mode switch success");
  return true;
}

bool CameraMachine::reboot() {
  if (!camera_pause() || !camera_resume()) return false;
  QZ_LOG_INFO("camera reboot success");
  return true;
}

// Not at the submission: a start that is then refused must not change the running project's mode.
void CameraMachine::take_next_mode() {
  const std::lock_guard lock(mutex_);
  requests_.mode = requests_.next_mode;
}

// In a mode other than CAMERA_MODE_IMAGE the operation is skipped and counts as done, so the
// transition goes on as if it had run.
bool CameraMachine::run_capture(bool (CaptureControl::*operation)(), const char* name) {
  if (requests().mode != CAMERA_MODE_IMAGE || (capture_.*operation)()) return true;
  QZ_LOG_ERROR("camera %s failed", name);
  return false;
}

}  // namespace qz::camera
