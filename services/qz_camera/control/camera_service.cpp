/*
 * Turns bus messages into work for the capture and reports how the cameras are doing. Project
 * messages become commands that machine_ holds until a tick carries them out, whereas time
 * messages, key clicks and factory test requests act on time_ or capture_ directly in their
 * handlers. camera_init blocks until time, sensors and capture are up, and only then makes the
 * machine ready. Faults gather in error_bits_ and go out together with the machine's status.
 */
#include "services/qz_camera/control/camera_service.h"

#include "framework/app/handlers.h"
#include "framework/bus/bus.h"
#include "framework/log/log.h"
#include "messages/events.h"
#include "messages/power.h"

namespace qz::camera {
namespace {

using namespace std::chrono_literals;
using std::this_thread::sleep_for;

constexpr const char* kVariantSetting = "camera.variantProductNumber";
constexpr auto kTickPeriod = 110ms;
// With 110 ms between ticks, 30 of them put at least 3.3 s between two rounds of checks and
// status.
constexpr int kTicksPerStatus = 30;
constexpr int kSecondsToGetTime = 60;
// Within the time that a service is given to close its files at SIGTERM.
constexpr auto kStopLimit = 3s;
constexpr CameraError kCameraBits[kCameraCount] = {CAMERA_ERR_CAMERA1, CAMERA_ERR_CAMERA2};

}  // namespace

CameraService::CameraService()
    : capture_(time_, [](const auto& info) { qz_platform_sal_publish(MSG_ID_MD5_INFO, info); }) {}

task_cfg CameraService::task_cfg_camera() {
  return {.init = [this] { return camera_init(); },
          .tasks = {[this] { camera_machine(); }},
          .sleep = kTickPeriod};
}

msg_cfg CameraService::msg_cfg_camera() {
  const auto call = [this](auto handler) { return std::bind_front(handler, this); };
  const auto submit = [this](CameraCommand command) {
    return [this, command](const Message&) { machine_.submit(command); };
  };
  using S = CameraService;
  return {.handlers = {
              logged(MSG_ID_PROJECT_START, "project start", call(&S::camera_process_project_start)),
              logged(MSG_ID_PROJECT_STOP, "project stop", submit(CAMERA_CMD_STOP)),
              logged(MSG_ID_PROJECT_PAUSE, "project pause", submit(CAMERA_CMD_PAUSE)),
              logged(MSG_ID_PROJECT_RESUME, "project resume", submit(CAMERA_CMD_RESUME)),
              logged(MSG_ID_PWR_SHUTDOWN, "pwr shutdown", submit(CAMERA_CMD_SHUTDOWN)),
              logged(MSG_ID_PPS_INFO, "pps info", call(&S::camera_procecss_pps_info)),
              logged(MSG_ID_FT_SET, "ft set", call(&S::camera_process_ft_set)),
              logged(MSG_ID_FT_CAM_CMD, "ft cam cmd", call(&S::camera_process_ft_camera_cmd)),
              logged(MSG_ID_PWR_KEY_CMD, "key cmd", call(&S::camera_process_key_cmd)),
          }};
}

void CameraService::camera_terminate() {
  const auto capturing = [this] {
    const ProcessStatus status = machine_.status();
    return status == ProcessStatus::kRecording || status == ProcessStatus::kPaused;
  };
  if (!capturing()) return;
  machine_.submit(CAMERA_CMD_STOP);
  // submit only leaves the command for a later tick, so the status is polled until it is neither
  // recording nor paused; an error state ends the wait too. The ticking thread has to keep running
  // meanwhile, so this must not be called on it.
  if (!poll_until([&] { return !capturing(); }, kStopLimit)) {
    QZ_LOG_ERROR("camera stop did not end in time");
    return;
  }
  // The containers are finished by queued jobs, which may still be at work when the status has
  // already changed.
  capture_.wait_until_stored();
}

Result CameraService::camera_init() {
  const std::optional<UnitIdentity> unit = read_unit_identity("camera", kVariantSetting);
  if (!unit) {
    QZ_LOG_ERROR("camera param init fail!");
    return kErrFailed;
  }
  if (!camera_model_exists()) {
    QZ_LOG_WARN("相机标定文件不存在");
    camera_set_errcode(CAMERA_ERR_MODEL_MISSING);
    publish_status();
  }
  QZ_LOG_INFO("camera param init success");
  camera_time_init();
  // Both sensors are tried again each second, without a limit. Bits set by a failed round stay set
  // afterwards, because camera_set_errcode only adds.
  while (!check_cameras()) {
    publish_status();
    sleep_for(1s);
  }
  // started is const, so rk_mpi_init runs once. If it fails, this loop never ends: it reports the
  // error each second and the machine does not become ready.
  for (const bool started = capture_.rk_mpi_init(*unit); !started; sleep_for(1s)) {
    QZ_LOG_ERROR("相机初始化失败");
    camera_set_errcode(CAMERA_ERR_INIT);
    publish_status();
  }
  machine_.become_ready();
  qz_platform_sal_publish(MSG_ID_VSLAM_READY);
  publish_status();
  QZ_LOG_INFO("camera init success");
  return kOk;
}

void CameraService::camera_time_init() {
  // The count begins at 1, so the error first goes out at check 60, after 59 sleeps of 1 s, and is
  // then repeated each second. The wait itself has no limit and ends only when time_ is stable.
  for (int checks = 1; !time_.stable(); ++checks, sleep_for(1s)) {
    QZ_LOG_INFO("#state-gnss# 等待相机授时");
    if (checks < kSecondsToGetTime) continue;
    QZ_LOG_ERROR("#state-gnss# 相机超过60秒未授时");
    camera_set_errcode(CAMERA_ERR_NO_TIME_REFERENCE);
    publish_status();
  }
  QZ_LOG_INFO("camera time init success");
}

void CameraService::camera_machine() {
  machine_.tick();
  ticks_ = (ticks_ + 1) % kTicksPerStatus;
  if (ticks_ != 0) return;
  check_cameras();
  publish_status();
  for (SensorCheck& sensor : sensors_) {
    if (machine_.status() == ProcessStatus::kRecording) sensor.camera_log_sensor_temp();
    sensor.camera_log_xvs_status();
  }
}

bool CameraService::check_cameras() {
  bool all_well = true;
  for (int camera = 0; camera < kCameraCount; ++camera) {
    // The stream is asked about only if the sensor answers. The loop goes on after a fault, so one
    // round can set the bits of both cameras.
    if (sensors_[camera].camera_check() && !capture_.stream_timed_out(camera)) continue;
    camera_set_errcode(kCameraBits[camera]);
    all_well = false;
  }
  return all_well;
}

void CameraService::publish_status() const {
  VSLAM_NOTIFY_STRUCT record{.processStatus = machine_.status(), .processErrcode = error_bits_};
  set_text(record.processVersion, kProcessVersion);
  qz_platform_sal_publish(MSG_ID_VSLAM_NOTIFY, record);
}

void CameraService::camera_process_project_start(const Message& message) {
  if (const auto project = payload_of<project_start_info>(message)) machine_.submit_start(*project);
}

void CameraService::camera_procecss_pps_info(const Message& message) {
  time_.htime_cilent_msg_handler(message.payload());
}

void CameraService::camera_process_key_cmd(const Message& message) {
  if (payload_of<PowerKey>(message) == PowerKey::kClick) capture_.rk_mpi_make_mark();
}

void CameraService::camera_process_ft_set(const Message& message) {
  const auto command = payload_of<FT_CMD_STRUCT>(message);
  if (!command) return;
  QZ_LOG_INFO("ft_set.cmd = %d ft_set.param = %d", command->cmd, command->param1);
  if (command->cmd == FT_SET_FACTORY_MODE) set_factory_mode(command->param1 == 1);
  // The sense is the reverse of the line above: here 1 turns trigger mode off, and any other
  // value, 0 included, turns it on.
  if (command->cmd == FT_SET_SCENE) set_trigger_mode(command->param1 != 1);
}

void CameraService::set_factory_mode(bool on) {
  if (on == capture_.factory_mode()) {
    QZ_LOG_WARN(on ? "[产测]已进入产测模式" : "[产测]已退出产测模式");
    return;
  }
  // Trigger mode would otherwise outlast the factory mode.
  if (!on) set_trigger_mode(false);
  capture_.set_factory_mode(on);
  QZ_LOG_INFO(on ? "[产测]进入产测模式" : "[产测]退出产测模式");
}

void CameraService::set_trigger_mode(bool on) {
  capture_.set_trigger_mode(on);
  QZ_LOG_INFO(on ? "[产测]相机触发拍照模式" : "[产测]相机自动拍照模式");
}

void CameraService::camera_process_ft_camera_cmd(const Message& message) {
  const auto command = payload_of<FT_CMD_STRUCT>(message);
  if (!command) return;
  QZ_LOG_INFO("ft_cam_cmd.cmd = %d ft_cam_cmd.param1 = %d ft_cam_cmd.param2 = %s", command->cmd,
              command->param1, std::string(text_of(command->param2)).c_str());
  // The photo is requested while the ack is being built, so the ack carries the outcome, and
  // refusals are acknowledged too.
  qz_platform_sal_publish(MSG_ID_FT_CAM_CMD_ACK,
                          FT_CAM_CMD_ACK_STRUCT{command->cmd, take_factory_photo(*command)});
}

FtResult CameraService::take_factory_photo(const FT_CMD_STRUCT& command) {
  const auto refuse = [](FtResult result, const char* reason) {
    QZ_LOG_WARN("[产测]%s", reason);
    return result;
  };
  // The state is checked before the command: outside a recording in trigger mode, even an unknown
  // command gets FT_RESULT_REJECTED.
  if (!capture_.trigger_mode() || machine_.status() != ProcessStatus::kRecording) {
    return refuse(FT_RESULT_REJECTED, "非工程中或者非触发拍照模式中，暂时无法响应相机测试指令");
  }
  if (command.cmd != FT_CAM_PHOTO) return refuse(FT_RESULT_UNKNOWN_COMMAND, "未知相机测试指令");
  if (command.param1 != 0) return refuse(FT_RESULT_BAD_PARAMETER, "无效相机测试参数");
  if (!time_.stable()) return refuse(FT_RESULT_REJECTED, "某个相机未进入测试或者未授时，无法拍照");
  QZ_LOG_INFO("[产测]两个相机同时拍照");
  capture_.rk_mpi_take_photo();
  return FT_RESULT_OK;
}

}  // namespace qz::camera
