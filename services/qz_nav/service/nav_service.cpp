/*
 * Ties the navigation modules together and runs their life cycle. nav_init reads the device's GNSS
 * mode, starts the RTK data task where there is a receiver and creates the link instance that the
 * later steps need. After that, each call of qz_nav_main_task moves a small state machine on:
 * start the links, wait for the time, start the GNSS, then pass on poses. IMU samples cross from
 * the IMU stream to the RTK data task through imu_ring_. The message handlers change settings or
 * the clock and publish an answer, and nav_terminate waits for the project's files to close.
 */
#include "services/qz_nav/service/nav_service.h"

#include "framework/bus/bus.h"
#include "framework/config/part_info.h"
#include "framework/log/log.h"
#include "framework/util/thread.h"
#include "messages/events.h"
#include "messages/web.h"
#include "services/qz_nav/gnss/ux_commands.h"
#include "services/qz_nav/service/host_time.h"
#include "services/qz_nav/service/nav_config.h"
#include "services/qz_nav/state/tick.h"

namespace qz::nav {
namespace {

constexpr std::chrono::milliseconds kMainTick{100};
constexpr std::chrono::milliseconds kRtkTick{5};
// Counted in main ticks of 100 ms, so a notification goes out about once a second.
constexpr int kNotifyTicks = 10;
constexpr int kRetryTicks = 10;
constexpr int kParkedLogTicks = 1000;  // of the RTK data task: 5 s
// A stop takes effect within 3 s, and the recorders close on their next tick.
constexpr std::chrono::milliseconds kFilesClosedWithin{3800};

}  // namespace

// The modules reach each other through these callbacks. They capture this and refer to other
// members, so the service must stay at one address while they are in use.
NavService::NavService()
    : imu_(state_,
           [this](const RTK_IMU_DATA_STRUCT& sample) { imu_ring_.add_dropping_oldest(sample); }),
      gnss_(state_, ux_, [this](ByteView bytes) { rtk_gnss_.rtk_gnss_data_write_to_buf(bytes); }),
      tilt_(
          settings_, receiver_epochs_, pose_epochs_,
          {.gnss_time =
               [this] {
                 const auto time = rtk_gnss_.get_gnss_time();
                 return std::pair{time.week, time.sec};
               },
           .receiver_positions = [this] { return rtk_gnss_.gnss_blh_data_used(); },
           .to_ux = [this](NAV_UX_DATA_TYPE type,
                           ByteView bytes) { ux_.module_communication_data_to_ux(type, bytes); }}),
      poses_(
          pose_epochs_,
          {.receiver_positions = [this] { return rtk_gnss_.gnss_blh_data_used(); },
           .use_receiver_positions = [this](bool on) { rtk_gnss_.gnss_blh_data_use(on); },
           .clean_imu_samples = [this] { imu_ring_.clean(); },
           .week = [this] { return imu_.stream().gps_time_week_get(); },
           .position_divider = [this] { return settings_.pos_div.load(); },
           .to_ux = [this](NAV_UX_DATA_TYPE type,
                           ByteView bytes) { ux_.module_communication_data_to_ux(type, bytes); }}) {
}

Result NavService::nav_init() {
  QZ_LOG_INFO("nav version: %s, build time: %s %s", kProcessVersion, __DATE__, __TIME__);
  if (qz_sys_config_detect() != 0) QZ_LOG_WARN("nav part detect failed!");
  // Set before any task starts, because the later steps, the error bits and the host time handler
  // all depend on it.
  state_.without_gnss = qz_sys_config_get_device_gnss_mode() != 0;
  QZ_LOG_INFO("nav device gnss mode: %s", state_.without_gnss ? "without_gnss" : "with_gnss");
  if (state_.without_gnss) {
    QZ_LOG_INFO("nav skip rtk task in without gnss mode");
  } else {
    rtk_data_task_strat();
  }

  instance_ = mcc_instance_create();
  if (!instance_) {
    QZ_LOG_ERROR("fail to create mcc instance!");
    return kErrFailed;
  }
  QZ_LOG_INFO("create mcc instance ok..");
  return kOk;
}

// The task starts last, since its first pass already uses the ring, the UX link and the tilt
// module prepared here.
void NavService::rtk_data_task_strat() {
  if (const auto settings = nav_cfg_init()) imu_type_ = settings->imu.type;
  imu_ring_.clean();
  QZ_LOG_INFO("rtk imu ring buf init ok");
  rtk_gnss_.rtk_gnss_init(usage_mode_);
  // Corrections are handed to rtk_gnss_ only when it runs on its own ports.
  if (rtk_gnss_.usage_mode() == RtkGnss::kOwnPorts) {
    gnss_.corrections_to([this](ByteView bytes) { return rtk_gnss_.rtk_gnss_pub_diffdata(bytes); });
  }
  ux_.data_communication_init();
  data_cmd_parses_init(ux_, settings_, gnss_);
  tilt_.imu_init();
  QZ_LOG_INFO("rtk data init");
  rtk_task_ = start_ticking("navRtkData", kRtkTick, [this] { rtk_data_parser_pass(); });
}

void NavService::rtk_data_parser_pass() {
  if (tilt_.parked()) {
    // Counting after the test makes the first parked pass log at once, then every 1000th.
    if (parked_ticks_++ % kParkedLogTicks == 0) QZ_LOG_INFO("[倾斜测量][标定]等待进程重启");
    return;
  }
  ux_.data_communication_data_parser();
  rtk_imu_ring_data_process();
}

void NavService::rtk_imu_ring_data_process() {
  // The count is taken once, so samples that arrive meanwhile wait for the next pass. Parking is
  // checked before each sample because processing one may bring it about.
  for (std::size_t left = imu_ring_.num(); left > 0 && !tilt_.parked(); --left) {
    const std::optional<RTK_IMU_DATA_STRUCT> sample = imu_ring_.get();
    if (!sample) {
      imu_ring_.clean();
      QZ_LOG_ERROR("rtk imu ring get failed! clean it");
      return;
    }
    // The sample is removed only after it has been processed, so one that comes too early stays
    // first in the ring and is tried again on the next pass.
    if (tilt_.imu_measure_process(*sample) == kErrNotReady) return;
    imu_ring_.remove();
  }
}

// One pass of the main loop. The sleep comes on top of the work, so a pass takes somewhat longer
// than 100 ms.
void NavService::qz_nav_main_task() {
  nav_status_handler();
  if (++notify_ticks_ == kNotifyTicks) {
    notify_ticks_ = 0;
    nav_process_notify();
  }
  std::this_thread::sleep_for(kMainTick);
}

// Goes from INIT through WAIT_TIME to WORKING, which it does not leave. A failure in INIT leads to
// RETRY and, ten passes later, back to INIT, so the start steps must bear being repeated.
void NavService::nav_status_handler() {
  switch (status_) {
    case NAV_STATUS_INIT:
      status_ = start_links() == kOk && poses_.nav_pose_out_fifo_init() == kOk &&
                        poses_.nav_imu_gnss_fifo_init() == kOk
                    ? NAV_STATUS_WAIT_TIME
                    : NAV_STATUS_RETRY;
      break;
    case NAV_STATUS_WAIT_TIME:
      // The GNSS is not started until the MCU holds the time. If the start fails, the status stays
      // here and the next pass tries again.
      if (mcu_.mcu_cmd_point_time_hold() && start_gnss() == kOk) status_ = NAV_STATUS_WORKING;
      break;
    case NAV_STATUS_WORKING:
      poses_.nav_pose_fifo_data_handler();
      break;
    case NAV_STATUS_RETRY:
      // The counter is never reset. It works because each stay in RETRY lasts exactly ten passes,
      // so the next one starts from a multiple of ten.
      if (++retry_ticks_ % kRetryTicks == 0) status_ = NAV_STATUS_INIT;
      break;
  }
}

Result NavService::start_links() {
  const auto settings = nav_cfg_init();
  // Not fatal: the link starts without loaded settings, and the result depends on the threads
  // alone.
  if (!settings) QZ_LOG_WARN("nav cfg init failed!");
  const Result result = mcu_link_thread_start(settings);
  if (result != kOk) QZ_LOG_ERROR("nav status init failed!");
  return result;
}

Result NavService::mcu_link_thread_start(const std::optional<McuSettings>& settings) {
  // A retry comes through here again, so the check prevents a second MCU task. Settings are loaded
  // only before that task runs, which means a later retry does not apply them.
  if (!mcu_task_.joinable()) {
    if (settings) mcu_.mcu_cmd_cfg_load(*settings);
    mcu_task_ = start_ticking("navMcuCmd", kTick, [this] { mcu_.mcu_cmd_link_task(instance_); });
  }
  if (imu_.mcu_imu_link_thread_start(instance_) != kOk) {
    QZ_LOG_ERROR("mcu link thread start fail..");
    return kErrFailed;
  }
  QZ_LOG_INFO("mcu link thread start ok..");
  return kOk;
}

Result NavService::start_gnss() {
  if (state_.without_gnss) {
    QZ_LOG_INFO("nav skip gnss start in without gnss mode");
    // Success, so that a device without GNSS can still reach WORKING.
    return kOk;
  }
  const Result result = gnss_.gnss_start(instance_);
  if (result != kOk) QZ_LOG_ERROR("nav status init failed!");
  return result;
}

void NavService::nav_process_notify() {
  // Taken once, so the temperature, version and error bits of one notification come from the same
  // reading.
  const McuStatus mcu = mcu_.status();
  NAV_NOTIFY_STRUCT notify{.processStatus = process_status(),
                           .processErrcode = error_bits(mcu),
                           .imuTemp = mcu.imu_temperature_c,
                           .imuCalibFlag = tilt_.get_imu_calib_flag(),
                           .imuCalibStatus = tilt_.get_imu_calib_status(),
                           .imuCalibReady = tilt_.get_imu_calib_ready(),
                           .imuType = imu_type_};
  set_text(notify.processVersion, kProcessVersion);
  std::ranges::copy(mcu.version, notify.mcuVersion);
  // Until the receiver works normally, its model and version keep their defaults in the message.
  if (gnss_.gnss_work_normal()) {
    set_text(notify.gnssModel, gnss_.receiver().gnss_model_get());
    set_text(notify.gnssVersion, gnss_.receiver().gnss_version_get());
  }
  qz_platform_sal_publish(MSG_ID_NAV_NOTIFY, notify);
}

ProcessStatus NavService::process_status() const {
  // Recording outranks the rest and is reported whatever the state machine's status.
  if (state_.recording()) return ProcessStatus::kRecording;
  if (status_ == NAV_STATUS_WORKING && state_.mcu_ready && imu_.mcu_imu_ready()) {
    return ProcessStatus::kReady;
  }
  // WORKING with the MCU or IMU not yet ready still counts as initialising.
  return status_ == NAV_STATUS_RETRY ? ProcessStatus::kError : ProcessStatus::kInitialising;
}

// Conditions are independent and their bits are combined, so one number can report several errors.
// On a device without GNSS, the GNSS bit stays clear.
std::uint32_t NavService::error_bits(const McuStatus& mcu) const {
  const std::pair<NavError, bool> conditions[] = {
      {NAV_ERR_MCU_OFFLINE, !mcu.online},
      {NAV_ERR_GNSS_ABNORMAL, !state_.without_gnss && !gnss_.gnss_work_normal()},
      {NAV_ERR_IMU_LINK, !imu_.stream().mcu_imu_data_link_normal()},
      {NAV_ERR_IMU_INIT, !mcu.imu_init_ok},
      {NAV_ERR_IMR_WRITE, imu_.stream().mcu_imu_write_error_flag()},
      {NAV_ERR_IMU_OVER_RANGE, mcu.imu_over_range},
      {NAV_ERR_IMU_DATA_QUALITY, mcu.imu_data_quality_hint}};
  std::uint32_t bits = 0;
  for (const auto& [bit, holds] : conditions) {
    if (holds) bits |= bit;
  }
  return bits;
}

void NavService::nav_process_web_cmd(const qz_platform_sal_message& message) {
  // The size must match before the data is read as a request; other messages get no answer.
  if (message.data_size != sizeof(WEB_CMD_STRUCT)) return;
  const WEB_CMD_STRUCT request = *message.as<WEB_CMD_STRUCT>();
  QZ_LOG_INFO("MSG_ID_WEB_CMD cmd: %d", request.command);
  WEB_CMD_ACK_STRUCT answer{.command = request.command};
  switch (request.command) {
    case WEB_CMD_IMU_CALIB_MODE:
      // Calibration mode is the one command that can be refused. The answer then carries
      // kErrFailed and the setting stays as it was.
      if (tilt_.get_imu_calib_ready() == 1) {
        settings_.gnss__set_calibration_mode(request.value);
      } else {
        answer.result = kErrFailed;
      }
      break;
    case WEB_CMD_SAVE_IMU_DATA:
      settings_.save_imu_mode = request.value != 0;
      break;
    case WEB_CMD_SAVE_IMU_LOG:
      settings_.save_imu_log = request.value != 0;
      break;
    default:
      // An unknown command is dropped without an acknowledgement.
      return;
  }
  QZ_LOG_INFO("MSG_ID_WEB_CMD data: %d", request.value);
  qz_platform_sal_publish(MSG_ID_WEB_CMD_ACK, answer);
}

void NavService::nav_process_host_utc_time_set(const qz_platform_sal_message& message) {
  // Starts as invalid, so a message of the wrong size and a time out of range are both answered
  // with that. Each request gets an answer.
  HOST_UTC_TIME_ACK_STRUCT answer{.result = HostTimeResult::kInvalid};
  if (message.data_size == sizeof(double)) {
    answer.utc_time = *message.as<double>();
    // Checked before the time itself: a device with a receiver refuses even a valid host time.
    if (!state_.without_gnss) {
      answer.result = HostTimeResult::kDeviceHasGnss;
    } else if (const auto utc = nav_host_utc_time_struct_make(answer.utc_time)) {
      answer.result = mcu_.mcu_cmd_host_utc_time_set_detail(*utc);
    }
    QZ_LOG_INFO("nav host utc time set req=%.0f result=%u", answer.utc_time,
                static_cast<unsigned>(answer.result));
  }
  qz_platform_sal_publish(MSG_ID_UX_SET_HOST_UTC_TIME_ACK, answer);
}

// Asks for the stop, then waits until recording has ended and the IMU, GNSS and time difference
// files are closed, because the recorders write their last bytes on closing. It returns after at
// most about 3.8 s, and a timeout is only logged.
void NavService::nav_terminate() {
  mcu_.mcu_msg_project_stop_handler();
  const bool closed = poll_until(
      [this] {
        return !state_.recording() && !imu_.stream().imr_file_open() && !gnss_.gnss_file_open() &&
               !mcu_.mcu_time_diff_open();
      },
      kFilesClosedWithin);
  if (!closed) QZ_LOG_ERROR("the project's files are still open");
}

}  // namespace qz::nav
