/*
 * Runs the service's main thread: a start-up that configures the lidar, opens capture and solver
 * and waits for time synchronisation, then a periodic tick that drives the state chart. The chart
 * reaches back through the ChartHost overrides, such as laser_start and laser_stop, which take
 * their arguments from shared_ under mutex_. A watcher thread steps watch_ and driver_ alongside.
 * Status records go out from the tick, and at once when an error or a state change must not wait
 * for it.
 */
#include "services/qz_slam/control/slam_service.h"

#include "framework/bus/bus.h"
#include "framework/log/log.h"
#include "framework/util/clock.h"
#include "framework/util/thread.h"
#include "messages/events.h"
#include "messages/power.h"
#include "services/qz_slam/files.h"
#include "services/qz_slam/lidar/lidar_setup.h"
#include "services/qz_slam/lidar/link_state.h"
#include "services/qz_slam/solver/solver_params.h"

namespace qz::laser {
namespace {

using namespace std::chrono_literals;

constexpr const char* kSingleReturnSetting = "lidar.singleReturnProductNumber";
constexpr const char* kSerialPrefix = "m47";
constexpr const char* kDeviceType = "Scanner_HeSai";
constexpr auto kTickPeriod = 110ms;
// Ten ticks of 110 ms put about 1.1 s between the periodic status records.
constexpr int kTicksPerStatus = 10;
constexpr int kSecondsToSynchronise = 60;
constexpr std::uint8_t kControlPointUsable = 1;

bool check(bool succeeded, const char* step) {
  if (!succeeded) QZ_LOG_ERROR("laser %s failed", step);
  return succeeded;
}

}  // namespace

// The lambda reads capture_, which is declared before driver_ and therefore is built earlier and
// destroyed later than the driver that holds the callback.
SlamService::SlamService(SolverFactory make_solver)
    : driver_(std::move(make_solver), [this] { return capture_.is_delivering(); }) {}

task_cfg SlamService::main_thread() {
  return {.init = [this] { return laser_init(); },
          .tasks = {[this] { laser_machine(); }},
          .sleep = kTickPeriod};
}

Result SlamService::laser_init() {
  // The identity comes first because it decides both the lidar's return mode and the names that
  // the capture is opened with.
  const std::optional<UnitIdentity> unit = laser_param_init();
  if (!check(unit.has_value(), "param init")) return kErrFailed;
  const SensorIdentity identity = unit->sensor(kSerialPrefix, kDeviceType);
  QZ_LOG_INFO("laser pcap system sn: %s, device sn: %s, device type: %s",
              identity.system_sn.c_str(), identity.device_sn.c_str(), kDeviceType);
  configure_lidar(unit->is_variant);
  if (!check(capture_.laser_pcap_init(identity), "pcap init") ||
      !check(driver_.laser_slam_init(), "slam init")) {
    return kErrFailed;
  }
  // watcher_ is the last member, so its destructor stops and joins the thread before driver_,
  // capture_ and watch_ are destroyed.
  watcher_ =
      start_thread("laser_timeout", std::bind_front(&SlamService::laser_timeout_thread, this));
  chart_.laser_fsm_init();
  wait_for_synchronisation();
  return kOk;
}

std::optional<UnitIdentity> SlamService::laser_param_init() {
  std::optional<UnitIdentity> unit = read_unit_identity("laser", kSingleReturnSetting);
  // The error_code overload keeps exists() from throwing; a path that cannot be examined counts as
  // missing. A missing file only sets an error bit, and the start-up goes on.
  if (std::error_code error; unit && !std::filesystem::exists(kCalibrationPath, error)) {
    QZ_LOG_WARN("laser calibration file not found: %s", kCalibrationPath);
    laser_set_errcode(LASER_ERR_CALIBRATION_MISSING);
  }
  return unit;
}

void SlamService::configure_lidar(bool single_return) {
  // Both callbacks run while laser_config_init is blocking. The first holds the lock just for the
  // copy, because publish_status takes the same mutex.
  laser_config_init({.single_return = single_return,
                     .on_progress =
                         [this](const FT_LASER_CMD_ACK_STRUCT& lidar) {
                           const std::lock_guard lock(mutex_);
                           shared_.lidar = lidar;
                         },
                     .on_unreachable = [this] { laser_set_errcode(LASER_ERR_NOT_CONNECTED); }});
  if (watch_.end_battery_swap()) {
    qz_platform_sal_publish(MSG_ID_BAT_SWITCH, BatterySwapReady::kLaser);
    QZ_LOG_INFO("#action-bat_sw# 激光已连接");
    QZ_LOG_INFO("#action-bat_sw# 退出换电流程");
  } else {
    QZ_LOG_INFO("#state-conn# 激光已连接");
  }
  QZ_LOG_INFO("laser config init success");
}

void SlamService::wait_for_synchronisation() {
  // The wait has no limit. The error is first set when seconds reaches 60, after 59 sleeps of 1 s,
  // and is then published again with each further second until synchronisation.
  for (int seconds = 1; !watch_.synchronised(); ++seconds, std::this_thread::sleep_for(1s)) {
    QZ_LOG_INFO("#state-gnss# 等待激光授时");
    if (seconds >= kSecondsToSynchronise) laser_set_errcode(LASER_ERR_NOT_SYNCHRONISED);
  }
}

void SlamService::laser_timeout_thread(const std::stop_token& stop) {
  // The sleep returns false once a stop is requested, which ends the thread. Link and rate events
  // are optional and go out only in steps that yield one.
  while (sleep_unless_stopped(stop, LidarWatch::kStep)) {
    const LidarWatch::Events events = watch_.step(lidar_link_running(), unix_time_now());
    if (events.link) qz_platform_sal_publish(MSG_ID_LASER_LINK_EVENT, *events.link);
    if (events.rate) qz_platform_sal_publish(MSG_ID_PCAP_RATE_EVENT, *events.rate);
    driver_.step();
  }
}

void SlamService::laser_machine() {
  // The chart moves first, so a record published in the same tick shows the state just reached.
  // ticks_ runs 1 to 9 and then 0, so every tenth tick publishes.
  chart_.laser_fsm_process();
  ticks_ = (ticks_ + 1) % kTicksPerStatus;
  if (ticks_ == 0) publish_status();
}

// For the errors of the start-up, during which no tick reports them.
void SlamService::laser_set_errcode(std::uint32_t bits) {
  // Bits are ORed in, so a later start-up error does not hide an earlier one.
  lasting_error_bits_ |= bits;
  publish_status();
}

// The record is built afresh each time: lasting bits are the base, and the conditions below are
// added only while they hold, so they vanish from the next record once they end.
void SlamService::publish_status() {
  LSLAM_NOTIFY_STRUCT record{.processStatus = chart_.status(),
                             .processErrcode = lasting_error_bits_,
                             .ctrlPointState = kControlPointUsable,
                             .checkCloudPreviewStatus = CloudPreviewStatus::kNone};
  set_text(record.processVersion, kProcessVersion);
  set_text(record.lidarSn, text_of(shared().lidar.device_sn));
  if (start_failed_) record.processErrcode |= LASER_ERR_PROJECT_START;
  if (watch_.stream_error()) record.processErrcode |= LASER_ERR_PACKET_STREAM;
  if (capture_.write_timed_out()) record.processErrcode |= LASER_ERR_PACKET_WRITE_TIMEOUT;
  driver_.report(record);
  qz_platform_sal_publish(MSG_ID_LSLAM_NOTIFY, record);
}

void SlamService::announce_ready() {
  qz_platform_sal_publish(MSG_ID_LSLAM_READY);
  publish_status();
}

// A failed start is reported at once, and until the next start is taken. A record without it goes
// out first, so that qz_ux can tell this start's failure from the last one's.
bool SlamService::laser_start(const std::stop_token& abort) {
  if (std::exchange(start_failed_, false)) publish_status();
  start_failed_ = !start_project(abort);
  if (start_failed_) publish_status();
  return !start_failed_;
}

bool SlamService::start_project(const std::stop_token& abort) {
  // Works on one copy, so that a message arriving during the start cannot mix two requests.
  const Shared request = shared();
  // Checked before anything has started, so this failure has nothing to undo.
  const std::optional<SLAM::SolverParams> params = solver_params_for(request.next_project);
  if (!params) {
    QZ_LOG_ERROR("laser slam start failed: the path is no folder of %s", kProjectRoot);
    return false;
  }
  {
    const std::lock_guard lock(mutex_);
    shared_.project_folder = params->strProjectFolder;
    shared_.marks = 0;
  }
  capture_.laser_pcap_start(request.next_project);
  // Remembered for laser_stop, which must end the project the way it began even if factory_mode
  // has changed since.
  solver_started_ = !request.factory_mode;
  if (request.factory_mode) {
    qz_platform_sal_publish(MSG_ID_LSLAM_PROJECT_READY);
    QZ_LOG_INFO("[产测]产测模式不运行SLAM，发送假的SLAM就绪消息");
  } else if (!check(driver_.laser_slam_start(*params, request.next_project.color, abort),
                    "slam start")) {
    // No stop is carried out in the error state that follows.
    check(capture_.laser_pcap_stop(), "pcap stop");
    return false;
  }
  QZ_LOG_INFO("#action-project# laser start success");
  return true;
}

bool SlamService::laser_stop() {
  std::unique_lock lock(mutex_);
  // Taking the reason also resets it, so a later stop that sets none counts as normal. The flag
  // below is consumed in the same way.
  const auto reason = std::exchange(shared_.stop_reason, project_stop_reason::kNormal);
  if (std::exchange(shared_.leave_factory_mode_at_stop, false)) {
    shared_.factory_mode = false;
    QZ_LOG_INFO("[产测]退出产测模式");
  }
  // Released before the capture and solver are stopped, so the message thread is not held up by
  // them.
  lock.unlock();

  // A side file that a full card has no room for is lost, but the project ends all the same: an
  // error state here would refuse every later project.
  check(capture_.laser_pcap_stop(), "pcap stop");
  bool stopped = true;
  // Without a solver nothing else reports the end, so the stop message is sent from here and the
  // stop counts as successful.
  if (solver_started_) {
    stopped &= check(driver_.laser_slam_stop(reason), "slam stop");
  } else {
    qz_platform_sal_publish(MSG_ID_LSLAM_PROJECT_STOP);
    QZ_LOG_INFO("[产测]产测模式不运行SLAM，发送假的SLAM停止消息");
  }
  if (stopped) QZ_LOG_INFO("#action-project# laser stop success");
  return stopped;
}

void SlamService::switch_lidar_off() { set_lidar_power(false); }

// Returns a copy. The mutex is not recursive, so neither this nor publish_status, which calls it,
// may be called with mutex_ held.
SlamService::Shared SlamService::shared() const {
  const std::lock_guard lock(mutex_);
  return shared_;
}

}  // namespace qz::laser
