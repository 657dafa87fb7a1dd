#pragma once

#include <mutex>

#include "messages/project.h"
#include "messages/status.h"

namespace qz::camera {

enum CameraCommand {
  CAMERA_CMD_IDLE,
  CAMERA_CMD_START,
  CAMERA_CMD_STOP,
  CAMERA_CMD_PAUSE,
  CAMERA_CMD_RESUME,
  CAMERA_CMD_SWITCH,
  CAMERA_CMD_SHUTDOWN,
  CAMERA_CMD_REBOOT,
};

// Only the image mode captures anything.
enum CameraMode { CAMERA_MODE_IDLE, CAMERA_MODE_IMAGE, CAMERA_MODE_VIDEO };

// What the machine drives. Apart from set_storage it is called on the thread that ticks.
class CaptureControl {
 public:
  virtual void set_storage(bool store_photos) = 0;
  virtual void begin_project(const project_start_info& project) = 0;
  [[nodiscard]] virtual bool rk_mpi_start() = 0;
  [[nodiscard]] virtual bool rk_mpi_stop() = 0;
  // Has the containers finished, once all that is queued has been written.
  virtual void finish_project() = 0;

 protected:
  ~CaptureControl() = default;
};

// Turns project events into starts, pauses and stops of the capture. A failure leads to an error
// state that is never left. One thread ticks it; any other may submit commands.
class CameraMachine {
 public:
  explicit CameraMachine(CaptureControl& capture) : capture_(capture) {}

  // One command can be pending. A stop or a shutdown waits behind it; others are dropped.
  void submit(CameraCommand command);
  // A new project, or without a path a change of scene.
  void submit_start(const project_start_info& project);

  void become_ready() { enter(ProcessStatus::kReady); }
  void tick();

  ProcessStatus status() const;

 private:
  struct Requests {
    CameraCommand pending = CAMERA_CMD_IDLE;
    bool stop_held = false;
    bool shutdown_held = false;
    project_start_info project;
    CameraMode mode = CAMERA_MODE_IDLE;
    CameraMode next_mode = CAMERA_MODE_IDLE;
  };

  bool refuses(CameraCommand command) const;
  void make_pending(CameraCommand command);
  void take_next_command();
  void carry_out(CameraCommand command);
  void enter(ProcessStatus status);
  Requests requests() const;

  bool camera_start();
  bool camera_stop();
  bool camera_pause();
  bool camera_resume();
  bool finish_paused();
  bool switch_mode();
  bool reboot();
  void take_next_mode();
  bool run_capture(bool (CaptureControl::*operation)(), const char* name);

  CaptureControl& capture_;
  mutable std::mutex mutex_;
  Requests requests_;
  ProcessStatus status_ = ProcessStatus::kInitialising;
};

}  // namespace qz::camera
