/*
 * Connects the command link with the parts that track health, configuration, project, log and time
 * differences. A periodic task drains the received messages, hands each to the part concerned and
 * then gives those parts their tick. Bus handlers called from another thread mostly record a
 * request that a later tick carries out. One mutex guards the shared parts, and setting the host's
 * time releases it while waiting for the answer that the task delivers.
 */
#include "services/qz_nav/mcu/mcu_service.h"

#include "framework/bus/bus.h"
#include "framework/log/log.h"
#include "framework/util/files.h"
#include "messages/events.h"
#include "services/qz_nav/mcu/system_clock.h"

namespace qz::nav {
namespace {

using enum MCU_LINK_CMD;

constexpr std::chrono::milliseconds kHostTimeTimeout{500};
// The command table demands 7 bytes for an RMC message, so at least one character remains after
// the prefix.
constexpr std::size_t kRmcPrefixBytes = 6;
// The factory test's scene that needs the microcontroller's special function.
constexpr std::uint8_t kSpecialFunctionScene = 3;

// Makes folders such as GPS/Rtk below the project. The first failure ends it, and folders made
// before that remain.
bool create_project_folders(const std::filesystem::path& project) {
  for (const char* name : {"Base", "Ctrl", "Post", "Rtk", "Sync", "Time", "Rover"}) {
    const auto folder = project / "GPS" / name;
    const char* kind = folder.filename() == "Time" ? "time diff" : "project";
    QZ_LOG_INFO("mcu %s path: %s", kind, folder.c_str());
    if (dir_create(folder) != kOk) {
      QZ_LOG_ERROR("mcu %s path create failed!", kind);
      return false;
    }
  }
  return true;
}

// The answers to queries that only a technician sends.
void log_value(MCU_LINK_CMD command, ByteView payload) {
  // The table's minimum lengths ensure that the reads below and payload[0] find their bytes.
  LittleEndianReader in(payload);
  if (command == kReqLeapSecond) {
    QZ_LOG_INFO("mcu cmd link req leap second=%u", in.read<std::uint32_t>());
  } else if (command == kReqEncParam) {
    QZ_LOG_INFO("mcu cmd link req enc param dataFreq=%u", in.read<std::uint16_t>());
  } else if (command == kReqMotorParam) {
    QZ_LOG_INFO("mcu cmd link req motor param speed=%u", in.read<std::uint32_t>());
  } else if (command == kReqTimedType) {
    QZ_LOG_INFO("mcu cmd link %s",
                payload[0] ? "set timed type is fake" : "req timed type is real");
  } else if (command == kReqDeviceGnssMode) {
    QZ_LOG_INFO("mcu device gnss mode=%u", payload[0]);
  } else if (command == kReqImuParam) {
    const mcu_imu_cfg imu = decode_imu_cfg(payload);
    QZ_LOG_INFO("mcu cmd link req imu param type=%u, dataFreq=%u, sn=%s, index=%u", imu.type,
                imu.frequency_hz, imu.serial.c_str(), imu.index);
  }
}

}  // namespace

McuService::McuService(NavState& state)
    : state_(state),
      health_(state, sender()),
      config_(state, sender()),
      project_(state, sender()),
      time_diff_(state) {}

McuSender McuService::sender() {
  // Captures just the service and looks at link_ when a request is sent. The parts can therefore
  // get their sender in the constructor, long before the link is open.
  return [this](MCU_LINK_CMD command, ByteView payload) { return link_.send(command, payload); };
}

// Sends nothing. DeviceConfig puts these values into its requests, so they have to be loaded
// before the configuration runs. Once it is done, a later load does not reach the microcontroller
// this way.
void McuService::mcu_cmd_cfg_load(const McuSettings& settings) {
  const std::lock_guard lock(mutex_);
  state_.leap_seconds = settings.leap_seconds;
  leap_time_set(static_cast<int>(settings.leap_seconds));
  config_.set_imu_config(settings.imu);
  QZ_LOG_INFO(
      "mcu cfg load: [time.leapSecond=%u, time.type=%u, imu.type=%u, imu.index=%u, imu.freq=%u, "
      "imu.sn=%s]",
      settings.leap_seconds, static_cast<unsigned>(state_.timed_type.load()), settings.imu.type,
      settings.imu.index, settings.imu.frequency_hz, settings.imu.serial.c_str());
}

void McuService::mcu_cmd_link_task(const MccInstance& instance) {
  const std::lock_guard lock(mutex_);
  if (!link_.is_open()) {
    // The FIFO comes first, so that no time difference can arrive before it exists. If either step
    // fails, the next call tries again.
    if (time_diff_.time_diff_fifo_init() == kOk) link_.mcu_cmd_link_init(instance);
    return;
  }
  // The queue is emptied before the ticks below, so an answer that is already here counts before
  // another tick of waiting is added.
  while (const auto message = link_.receive()) {
    if (describe(message->command).reply == MCU_LINK_CMD_ITEM::Reply::kResult) {
      // The link has checked that a result has at least the 4 bytes read here.
      handle_result(message->command, load_le<std::uint32_t>(message->bytes.data()));
    } else {
      handle_message(message->command, message->payload());
    }
  }
  // The heartbeat goes first because the configuration reads the online state that it may just
  // have changed.
  health_.mcu_cmd_link_heart_beat_handler();
  config_.mcu_cmd_link_device_config_status_handler(health_.status().online);
  project_.mcu_cmd_link_project_ctrl_handler();
  log_.mcu_log_record_buffer_handler();
  time_diff_.follow_project();
  time_diff_.mcu_time_diff_record_buffer_handler(health_.real_time_ready());
}

void McuService::handle_result(MCU_LINK_CMD command, std::uint32_t result) {
  if (command == kSetHostUtcTime) {
    // Stored for refusals too, since the waiting caller tells them apart by the value. The caller
    // wakes fully only after this task has released the mutex.
    host_time_result_ = result;
    host_time_answered_.notify_all();
  }
  if (result != 0) {
    QZ_LOG_ERROR("mcu cmd link %s failed", describe(command).name);
    return;
  }
  QZ_LOG_INFO("mcu cmd link %s success", describe(command).name);
  // Each success is offered to the configuration, which ignores commands that it is not waiting
  // for.
  config_.mcu_cmd_link_device_config_status_change(command);
  if (command == kSetTimedType) project_.timed_type_accepted();
  if (command == kProjectCtrl) {
    project_.mcu_cmd_link_project_ctrl_result_handler();
    // Called here as well as in the tick, so that messages further back in the queue already meet
    // the new project state.
    time_diff_.follow_project();
  }
}

void McuService::handle_message(MCU_LINK_CMD command, ByteView payload) {
  switch (command) {
    case kHeartBeat:
      return handle_heart_beat(decode_heart_beat(payload));
    case kReqPointTime:
      return mcu_cmd_point_time_handler(decode_point_time(payload));
    case kReqTimeSourceStatus:
      return health_.mcu_cmd_time_source_status_handler(decode_time_source_status(payload));
    case kLog:
      return log_.mcu_log_data_buffer(payload);
    case kRmc:
      return mcu_cmd_link_rmc_handler(chars_of(payload.subspan(kRmcPrefixBytes)));
    case kTimeDiff:
      return time_diff_.mcu_cmd_time_diff_handler(*record_from<TIME_DIFF_STRUCT>(payload));
    default:
      return log_value(command, payload);
  }
}

void McuService::handle_heart_beat(const mcu_heart_beat& beat) {
  health_.mcu_cmd_link_heart_beat_set(beat);
  // Asks for the change to real time on every heartbeat that qualifies, until the time base
  // changes. An acknowledgement without refusal leads through mcu_req_cfg_ack_handler() and
  // MSG_ID_MCU_CONFIG to a request for the new time base. Factory mode and a running recording
  // hold the question back.
  if (health_.offers_real_time() && state_.timed_type == TimedType::kFake && !state_.without_gnss &&
      !factory_mode_ && !state_.recording()) {
    qz_platform_sal_publish(MSG_ID_REQ_MCU_CONFIG, McuConfigRequest::kAsk);
    QZ_LOG_INFO("real time ready, nav req switch timed mode to real");
  }
}

void McuService::mcu_cmd_point_time_handler(const mcu_point_time& point) {
  QZ_LOG_INFO("mcu cmd link req point time type=%d, week=%u, second=%u, microsecond=%u", point.type,
              point.time.week, point.time.second, point.time.sub_second);
  const CalendarTime local = gpstime_to_utctime(point.time);
  // The converted time is local, unlike the RMC time, which is applied as UTC.
  set_system_clock(local, TimeZone::kLocal);
  qz_platform_sal_publish(MSG_ID_TIME_READY);
  QZ_LOG_INFO("date time: date -s \"%s\"", to_text(local).c_str());
  log_.mcu_log_file_create(local);
  point_time_hold_ = true;
  // A point time is a value and not a result, so handle_result() never sees it. Without this call
  // the configuration would time out on its first request.
  config_.mcu_cmd_link_device_config_status_change(kReqPointTime);
}

void McuService::mcu_cmd_link_rmc_handler(std::string_view sentence) {
  if (state_.timed_type != TimedType::kReal || clock_taken_from_rmc_) {
    rmc_count_ = 0;
    return;
  }
  // Uses every second sentence: the first is skipped and the second parsed. If that one fails, the
  // fourth is the next try.
  if (++rmc_count_ % 2 != 0) return;
  const auto utc = parse_rmc_time(sentence);
  if (!utc) {
    QZ_LOG_ERROR("rmc frame error! %.*s", static_cast<int>(sentence.size()), sentence.data());
    return;
  }
  QZ_LOG_INFO("rmc time: %s", to_text(*utc).c_str());
  if (const int status = set_system_clock(*utc, TimeZone::kUtc); status != 0) {
    QZ_LOG_ERROR("rmc time apply failed, ret=%d", status);
    return;
  }
  // Set only once the clock has accepted the time, so a bad sentence or a failed setting leaves
  // the next attempts open.
  clock_taken_from_rmc_ = true;
  qz_platform_sal_publish(MSG_ID_REQ_MCU_CONFIG, McuConfigRequest::kDone);
}

void McuService::mcu_msg_project_start_handler(const project_start_info& start) {
  const std::lock_guard lock(mutex_);
  if (!state_.mcu_ready) return;
  // Calling the refresh here gives the system clock a last chance to count as real time before the
  // start is refused.
  if (state_.without_gnss && !health_.mcu_cmd_without_gnss_holdover_ready_refresh()) {
    QZ_LOG_ERROR("valid utc time not ready in without gnss mode, refuse to start project");
    return;
  }
  state_.scene = static_cast<std::uint8_t>(start.scene);
  const std::filesystem::path folder = text_of(start.path);
  // The order matters: folders are created only for a path that is not empty and while no project
  // is running.
  if (folder.empty() || project_.running() || !create_project_folders(folder)) return;
  project_.request_start({.folder = folder, .start_time = std::string(text_of(start.start_time))});
}

void McuService::mcu_msg_project_stop_handler() {
  const std::lock_guard lock(mutex_);
  project_.request_stop();
}

void McuService::mcu_msg_power_shutdown_handler() {
  QZ_LOG_INFO("pwr ctrl shutdown");
  mcu_msg_project_stop_handler();
}

bool McuService::mcu_time_diff_open() const {
  const std::lock_guard lock(mutex_);
  return time_diff_.is_open();
}

void McuService::mcu_req_cfg_ack_handler(const std::uint8_t& refusal) {
  if (refusal != 0) {
    QZ_LOG_ERROR("nav req cfg mcu refused!");
  } else if (state_.without_gnss) {
    QZ_LOG_INFO("ignore req mcu config ack in without gnss mode");
  } else {
    const MCU_CONFIG_STRUCT real{kMcuConfigTimedType, static_cast<std::uint32_t>(TimedType::kReal)};
    // Published and not applied directly, so that this change takes the same path through
    // mcu_msg_config_handler() as one asked for by another sender.
    qz_platform_sal_publish(MSG_ID_MCU_CONFIG, real);
    QZ_LOG_INFO("switch timed mode to real");
  }
}

void McuService::mcu_msg_config_handler(const MCU_CONFIG_STRUCT& config) {
  if (config.item != kMcuConfigTimedType) return;
  // Zero is the real time base and any other value the fake one.
  const TimedType type = config.value == 0 ? TimedType::kReal : TimedType::kFake;
  if (type == TimedType::kReal && state_.without_gnss) {
    QZ_LOG_WARN("forbid switch timed mode to real in without gnss mode");
    return;
  }
  QZ_LOG_INFO("mcu config msg, timedType=%u", config.value);
  const std::lock_guard lock(mutex_);
  // This is just a request. The project part learns that it took effect when the result of
  // kSetTimedType arrives and timed_type_accepted() is called.
  project_.request_timed_type(type);
}

void McuService::mcu_msg_special_function_handler(const FT_CMD_STRUCT& command) {
  const std::lock_guard lock(mutex_);
  if (command.cmd == FT_SET_FACTORY_MODE) {
    QZ_LOG_INFO("factory produce set msg, enable is %d", command.param1);
    // The exchange returns the old mode and stores the new one, so the condition holds only when
    // factory mode goes from on to off. Switching it off twice sends nothing the second time.
    if (std::exchange(factory_mode_, command.param1 != 0) && !factory_mode_) {
      QZ_LOG_INFO("disable specifal function");
      link_.send(kSpecialFunction, Bytes{0, 0});
    }
  } else if (command.cmd == FT_SET_SCENE && command.param1 == kSpecialFunctionScene &&
             factory_mode_) {
    QZ_LOG_INFO("enable specifal function");
    link_.send(kSpecialFunction, Bytes{0, 1});
  }
}

void McuService::mcu_cmd_link_device_reset_send() {
  const std::lock_guard lock(mutex_);
  link_.send(kDeviceReset);
}

HostTimeResult McuService::mcu_cmd_host_utc_time_set_detail(const CalendarTime& utc) {
  if (!state_.without_gnss) {
    QZ_LOG_ERROR("host utc time set is only supported in without gnss mode");
    return HostTimeResult::kDeviceHasGnss;
  }
  std::unique_lock lock(mutex_);
  // The answer is awaited under the same link, so the host's time must not cut into the start-up
  // sequence.
  if (!config_.done()) {
    QZ_LOG_ERROR("mcu cmd init cfg not ready, forbid host utc time set");
    return HostTimeResult::kBusy;
  }
  // Has to happen before sending, or the result of an earlier call would end the wait at once.
  host_time_result_.reset();
  if (link_.send(kSetHostUtcTime, encode_host_utc_time(utc)) != kOk) {
    return HostTimeResult::kSendFailed;
  }
  // The wait releases the mutex, which lets mcu_cmd_link_task() fetch the answer. This method must
  // therefore run on a different thread from that task, or the wait would run into its timeout.
  if (!host_time_answered_.wait_for(lock, kHostTimeTimeout,
                                    [&] { return host_time_result_.has_value(); })) {
    QZ_LOG_ERROR("mcu host utc time wait ack timeout");
    return HostTimeResult::kTimeout;
  }
  if (*host_time_result_ != 0) {
    QZ_LOG_ERROR("mcu host utc time apply failed, ret=%u", *host_time_result_);
    return HostTimeResult::kRefused;
  }
  const std::string command = "date -u -s \"" + to_text(utc) + '"';
  // The system clock changes only after the microcontroller has accepted the time, so a refusal
  // leaves it as it was.
  if (const int status = set_system_clock(utc, TimeZone::kUtc); status != 0) {
    QZ_LOG_ERROR("host utc time apply failed, ret=%d cmd=%s", status, command.c_str());
    return HostTimeResult::kClockFailed;
  }
  // Real time is announced last, when both clocks have been set.
  health_.mcu_cmd_host_utc_time_ready_refresh();
  QZ_LOG_INFO("host utc time applied: %s", command.c_str());
  return HostTimeResult::kApplied;
}

McuStatus McuService::status() const {
  const std::lock_guard lock(mutex_);
  // Returned by value, so the copy is made while the mutex is still held.
  return health_.status();
}

}  // namespace qz::nav
