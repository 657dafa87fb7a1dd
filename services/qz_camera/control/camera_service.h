#pragma once

#include "framework/app/app.h"
#include "messages/factory_test.h"
#include "services/qz_camera/capture/capture.h"
#include "services/qz_camera/control/camera_machine.h"
#include "services/qz_camera/control/sensor_check.h"

namespace qz::camera {

// The service's two threads: the main one starts the cameras, runs the commands and reports the
// status; the message thread turns events into commands and requests.
class CameraService {
 public:
  CameraService();

  task_cfg task_cfg_camera();
  msg_cfg msg_cfg_camera();
  // On SIGTERM: stops a project as MSG_ID_PROJECT_STOP does, and returns once its containers are
  // finished and reported.
  void camera_terminate();

 private:
  using Message = qz_platform_sal_message;

  Result camera_init();
  void camera_time_init();
  void camera_machine();
  bool check_cameras();
  void camera_set_errcode(std::uint32_t bits) { error_bits_ |= bits; }
  void publish_status() const;

  void camera_process_project_start(const Message& message);
  void camera_procecss_pps_info(const Message& message);
  void camera_process_ft_set(const Message& message);
  void camera_process_ft_camera_cmd(const Message& message);
  void camera_process_key_cmd(const Message& message);
  void set_factory_mode(bool on);
  void set_trigger_mode(bool on);
  FtResult take_factory_photo(const FT_CMD_STRUCT& command);

  TimeClient time_;
  Capture capture_;
  CameraMachine machine_{capture_};
  std::array<SensorCheck, kCameraCount> sensors_{SensorCheck(0), SensorCheck(1)};
  std::uint32_t error_bits_ = 0;
  int ticks_ = 0;
};

}  // namespace qz::camera
