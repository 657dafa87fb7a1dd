#include "services/qz_core/htime/time_service.h"

#include <fcntl.h>
#include <poll.h>

#include <cerrno>
#include <cstdlib>

#include "framework/bus/bus.h"
#include "framework/log/log.h"
#include "framework/util/clock.h"
#include "framework/util/files.h"
#include "framework/util/thread.h"
#include "messages/events.h"

namespace qz::htime {
namespace {

using namespace std::chrono_literals;

constexpr const char* kPulseDevice = "/dev/pps0";
constexpr std::size_t kPulseRecordBytes = 64;
constexpr std::size_t kPulseSecondsAt = 8;
constexpr std::size_t kPulseNanosecondsAt = 16;
constexpr auto kMonitorPeriod = 15ms;

// Other threads are running, so no destructors may.
[[noreturn]] void end_process() { std::_Exit(-1); }

}  // namespace

task_cfg TimeService::task_cfg_htime() {
  return {.init = [this] { return htime_init(); },
          .tasks = {[this] { qz_htime_monitor_task(); }},
          .sleep = kMonitorPeriod};
}

msg_cfg TimeService::msg_cfg_htime() {
  return {
      .handlers = {
          {MSG_ID_TIME_READY, [](const auto&) { QZ_LOG_INFO("receive time ready msg"); }},
          {MSG_ID_PWR_SHUTDOWN, [](const auto&) { QZ_LOG_INFO("receive pwr shutdown msg"); }},
          {MSG_ID_REQ_MCU_CONFIG, std::bind_front(&TimeService::htime_process_mcu_config, this)},
      }};
}

Result TimeService::htime_init() {
  return start_detached_thread("htime_pps", [this] { htime_pps_detect_task(); }) ? kOk : kErrFailed;
}

void TimeService::qz_htime_monitor_task() {
  if (clock_.pps_state() == PPS_UNLOCK) return;
  monitor_.check(std::chrono::duration<double>(raw_monotonic_time()).count() - latest_pulse_);
}

void TimeService::htime_process_mcu_config(const qz_platform_sal_message& message) {
  QZ_LOG_INFO("receive req mcu config msg");
  const std::uint8_t request = message.as<std::uint8_t>().value_or(0);
  QZ_LOG_INFO("reqFlag = %d", request);
  if (request == 0) return;
  clock_.htime_sync_reset();
  sentences_.gnss_app_set_real_time_flag();
}

void TimeService::htime_pps_detect_task() {
  QZ_LOG_INFO("sync task is running...");
  if (sentences_.gnss_app_init() != kOk) {
    QZ_LOG_ERROR("gnss_app_init error!");
    end_process();
  }
  const UniqueFd device = open_file(kPulseDevice, O_RDWR | O_NONBLOCK);
  QZ_LOG_INFO("ppsFd = %d", device.get());
  if (!device) QZ_LOG_ERROR("Failed to add pps file descriptor to epoll");
  while (sentence_time_ == 0) {
    QZ_LOG_INFO("wait gnss time...");
    std::this_thread::sleep_for(1s);
  }
  QZ_LOG_INFO("gnss time is valid.");
  while (true) {
    pollfd pulse{.fd = device.get(), .events = POLLIN};
    if (::poll(&pulse, 1, -1) < 0 && errno != EINTR) {
      QZ_LOG_ERROR("epoll_wait error, program exit!");
      end_process();
    }
    if (pulse.revents & POLLIN) read_pulse(device);
  }
}

void TimeService::read_pulse(const UniqueFd& device) {
  std::array<std::uint8_t, kPulseRecordBytes> record;
  const ssize_t count = ::read(device.get(), record.data(), record.size());
  if (count != std::ssize(record)) {
    QZ_LOG_ERROR("ppsValue read len error,len = %d", static_cast<int>(count));
    return;
  }
  const double time = static_cast<double>(load_le<std::int64_t>(&record[kPulseSecondsAt])) +
                      load_le<std::int32_t>(&record[kPulseNanosecondsAt]) * 1e-9;
  latest_pulse_ = time;
  if (const auto reference = clock_.htime_pps_handle(time)) htime_pps_info_publish(*reference);
}

void TimeService::htime_pps_info_publish(const SYNC_PPS_INFO_STRUCT& reference) {
  qz_platform_sal_publish(MSG_ID_PPS_INFO, reference);
  if (published_state_ != reference.syncState) {
    QZ_LOG_INFO("sync machine:%s --> %s",
                published_state_ ? sync_state_name(*published_state_) : "UNKNOWN",
                sync_state_name(reference.syncState));
    published_state_ = reference.syncState;
  }
  QZ_LOG_INFO("unixtime:%d, ppsTimeLocal:%0.6lf, secondCoe:%0.6lf", reference.unixtime,
              reference.ppsTimeLocal, reference.secondCoe);
}

}  // namespace qz::htime
