/*
 * Takes the microcontroller through a fixed list of requests with one outstanding at a time. The
 * tick handler sends and counts the wait, while the answer handler moves on to the next request. A
 * timeout leads back to waiting for the link to be online, and from there to the first request.
 */
#include "services/qz_nav/mcu/device_config.h"

#include "framework/log/log.h"
#include "services/qz_nav/state/tick.h"

namespace qz::nav {
namespace {

using enum MCU_LINK_CMD;

constexpr std::array kRequests = {kReqPointTime, kSetDeviceGnssMode, kSetTimedType, kSetLeapSecond,
                                  kSetImuParam};
constexpr int kAnswerTimeoutTicks = kTicksPerSecond;
// The log numbers the states: two for each request, the second being its wait, and this one.
constexpr std::size_t kSendFailedStatus = 12;

}  // namespace

void DeviceConfig::mcu_cmd_link_device_config_status_handler(bool mcu_online) {
  switch (phase_) {
    case Phase::kWaitOnline:
      // The whole list starts over, not just the request that failed.
      step_ = 0;
      if (mcu_online) phase_ = Phase::kSend;
      break;
    case Phase::kSend:
      send_request();
      break;
    case Phase::kWaitAnswer:
    case Phase::kSendFailed:
      // A failed send waits as long as a missing answer, which keeps a broken link from being
      // retried on every tick.
      if (++waited_ticks_ < kAnswerTimeoutTicks) break;
      // Waiting for the first request (step 0) logs 2, and for the fifth (step 4) logs 10.
      QZ_LOG_ERROR("mcu cmd link init cfg timeout! status=%zu",
                   phase_ == Phase::kSendFailed ? kSendFailedStatus : 2 * (step_ + 1));
      phase_ = Phase::kWaitOnline;
      break;
    case Phase::kDone:
      break;
  }
}

void DeviceConfig::mcu_cmd_link_device_config_status_change(MCU_LINK_CMD answered) {
  if (phase_ != Phase::kWaitAnswer || answered != kRequests[step_]) return;
  phase_ = ++step_ == kRequests.size() ? Phase::kDone : Phase::kSend;
}

void DeviceConfig::send_request() {
  // With a GNSS board this request is skipped. It is not the last entry, so the index stays inside
  // the list.
  if (kRequests[step_] == kSetDeviceGnssMode && !state_.without_gnss) ++step_;
  const bool sent = send_(kRequests[step_], payload_of(kRequests[step_])) == kOk;
  phase_ = sent ? Phase::kWaitAnswer : Phase::kSendFailed;
  waited_ticks_ = 0;
}

Bytes DeviceConfig::payload_of(MCU_LINK_CMD request) const {
  Bytes payload;
  LittleEndianWriter out(payload);
  if (request == kReqPointTime) out.write<std::uint16_t>(0);
  if (request == kSetDeviceGnssMode) out.write<std::uint8_t>(1);
  if (request == kSetTimedType) out.write<TimedType>(state_.timed_type);
  if (request == kSetLeapSecond) out.write<std::uint32_t>(state_.leap_seconds);
  if (request == kSetImuParam) out.bytes(encode(imu_));
  return payload;
}

}  // namespace qz::nav
