/*
 * Sends the periodic heartbeat and turns its answers into the online, ready, real-time and IMU
 * states. The tick handler counts unanswered beats, and an answer resets that count and refreshes
 * everything derived from it. Real time can come from the microcontroller, from a plausible system
 * clock on a device without a GNSS board, or from a time set by the host. Readiness is published
 * when it begins, and a lost heartbeat withdraws it.
 */
#include "services/qz_nav/mcu/mcu_health.h"

#include <ctime>
#include <utility>

#include "framework/bus/bus.h"
#include "framework/log/log.h"
#include "framework/util/text.h"
#include "messages/events.h"
#include "services/qz_nav/state/tick.h"

namespace qz::nav {
namespace {

constexpr int kHeartBeatTicks = 3 * kTicksPerSecond;
// The count rises with each send, so the loss is declared as the third beat goes out. If the beat
// at 0 s was the last one answered, those at 3, 6 and 9 s follow, and the link counts as lost at 9
// s.
constexpr int kLostAfterUnanswered = 3;

constexpr std::uint8_t kMcuRunning = 2;
constexpr std::uint8_t kImuInitialised = 5;
constexpr bool is_imu_failure(std::uint8_t imu_state) { return imu_state == 2 || imu_state == 6; }

// Time flags. Either time base needs one of the two lowest bits as well as its own.
constexpr std::uint8_t kTimeSourceBits = 0x03;
constexpr std::uint8_t kFakeTimeBits = 0x08;
constexpr std::uint8_t kRealTimeBits = 0x0C;
constexpr std::uint8_t kTimeValid = 0x40;

constexpr std::uint8_t kImuOverRange = 0x01;
constexpr std::uint8_t kImuQualityHint = 0x04;

// Takes the leading digits of up to four parts: "1.12.3-rc" gives 1, 12, 3, 0. Missing parts and
// parts without leading digits stay 0. A number above 255 keeps its low eight bits, so 300 becomes
// 44.
std::array<std::uint8_t, 4> version_numbers(std::string_view text) {
  std::array<std::uint8_t, 4> numbers{};
  const auto parts = split(text, '.');
  for (std::size_t i = 0; i < std::min(parts.size(), numbers.size()); ++i) {
    unsigned leading_number = 0;
    std::from_chars(parts[i].data(), parts[i].data() + parts[i].size(), leading_number);
    numbers[i] = leading_number;
  }
  return numbers;
}

}  // namespace

void McuHealth::mcu_cmd_link_heart_beat_handler() {
  if (++ticks_ < kHeartBeatTicks) return;
  ticks_ = 0;
  send_(MCU_LINK_CMD::kHeartBeat, {});
  if (++unanswered_ < kLostAfterUnanswered) return;
  unanswered_ = 0;
  status_.online = false;
  // Clearing this lets refresh_ready() publish MSG_ID_MCU_READY again once the microcontroller
  // returns.
  state_.mcu_ready = false;
  QZ_LOG_ERROR("mcu cmd link heart beat lost!");
}

void McuHealth::mcu_cmd_link_heart_beat_set(const mcu_heart_beat& beat) {
  QZ_LOG_INFO("hVersion=%s, sVersion=%s, status=[%02x, %02x, %02x, %02x, %02x, %02x]",
              beat.hardware_version.c_str(), beat.software_version.c_str(), beat.mcu_state,
              beat.time_flags, beat.imu_state, static_cast<std::uint8_t>(beat.imu_temperature_c),
              beat.imu_present, beat.imu_warnings);
  last_ = beat;
  unanswered_ = 0;
  status_.online = true;
  status_.imu_temperature_c = beat.imu_temperature_c;
  status_.version = version_numbers(beat.software_version);

  // Has to come before refresh_ready(), which on the fake time base without GNSS also asks for
  // real time.
  mcu_cmd_without_gnss_holdover_ready_refresh();
  // A heartbeat can set real time but not withdraw it. That is left to the time source status.
  if (beat.time_flags & kTimeValid) real_time_ready_ = true;
  refresh_ready();
  update_imu_flags();
}

void McuHealth::mcu_cmd_time_source_status_handler(const mcu_time_source_status& source) {
  real_time_ready_ = source.real_time_ready != 0;
  // If the status has just cleared the flag, a plausible system clock sets it again on a device
  // without GNSS.
  mcu_cmd_without_gnss_holdover_ready_refresh();
  QZ_LOG_INFO("mcu time source status: gnssMode=%u, currentSource=%u, realTimeReady=%u, ageMs=%u",
              source.gnss_mode, source.current_source, source.real_time_ready, source.age_ms);
}

bool McuHealth::mcu_cmd_without_gnss_holdover_ready_refresh() {
  const long long now = std::time(nullptr);
  if (state_.without_gnss && !real_time_ready_ && now > kEarliestValidUnixTime) {
    real_time_ready_ = true;
    // The flag can be cleared and regained many times, but this path announces the time once.
    if (!std::exchange(holdover_announced_, true)) qz_platform_sal_publish(MSG_ID_TIME_READY);
    QZ_LOG_INFO("without gnss rtc holdover time ready, unixTime=%lld", now);
  }
  return real_time_ready_;
}

void McuHealth::mcu_cmd_host_utc_time_ready_refresh() {
  // Marking the holdover as announced keeps that path from publishing the same event later.
  real_time_ready_ = holdover_announced_ = true;
  qz_platform_sal_publish(MSG_ID_TIME_READY);
  refresh_ready();
}

bool McuHealth::offers_real_time() const {
  return imu_initialised() && (last_.time_flags & kTimeValid) != 0;
}

bool McuHealth::imu_initialised() const {
  return last_.mcu_state == kMcuRunning && last_.imu_state == kImuInitialised &&
         last_.imu_present != 0;
}

void McuHealth::refresh_ready() {
  const bool fake = state_.timed_type == TimedType::kFake;
  const std::uint8_t needed = fake ? kFakeTimeBits : kRealTimeBits;
  const bool has_time = (last_.time_flags & kTimeSourceBits) != 0 &&
                        (last_.time_flags & needed) == needed &&
                        (!fake || !state_.without_gnss || real_time_ready_);
  // The exchange runs only when the other conditions hold, and it publishes only on the change
  // from not ready to ready. Time flags of 0x09 are enough for the fake base, while the real base
  // needs, for example, 0x0D.
  if (imu_initialised() && has_time && !state_.mcu_ready.exchange(true)) {
    qz_platform_sal_publish(MSG_ID_MCU_READY);
  }
}

void McuHealth::update_imu_flags() {
  // A state that is neither initialised nor a failure leaves the flag as it was. The exchange logs
  // a lasting failure once.
  if (imu_initialised()) {
    status_.imu_init_ok = true;
  } else if (is_imu_failure(last_.imu_state) && std::exchange(status_.imu_init_ok, false)) {
    QZ_LOG_ERROR("imu init failed!");
  }
  const bool over_range = last_.imu_warnings & kImuOverRange;
  // The exchange stands first so that the new value is stored in every case, while the error is
  // logged only when the condition begins.
  if (!std::exchange(status_.imu_over_range, over_range) && over_range) {
    QZ_LOG_ERROR("imu over range!");
  }
  const bool hint = last_.imu_warnings & kImuQualityHint;
  if (!std::exchange(status_.imu_data_quality_hint, hint) && hint) {
    QZ_LOG_WARN("imu data quality hint!");
  }
}

}  // namespace qz::nav
