#include "services/qz_core/htime/pulse_clock.h"

#include <cmath>
#include <numeric>

#include "framework/log/log.h"

namespace qz::htime {
namespace {

constexpr double kToleranceSeconds = 0.0025;
constexpr double kShortestInterval = 0.9975;
constexpr double kLongestInterval = 1.0025;
constexpr double kRoundingSeconds = 0.01;
constexpr double kLowestRateFactor = 0.998;
constexpr double kHighestRateFactor = 1.002;
constexpr int kInvalidPulsesToUnlock = 3;
constexpr int kAgreeingPulsesToSettle = 3;
constexpr double kLostAfterSeconds = 1.5;
constexpr double kBackWithinSeconds = 1.1;

// Missed pulses are tolerated, but not an extra edge right after a pulse.
bool is_whole_seconds(double interval) {
  const double fraction = interval - std::trunc(interval);
  return interval > kShortestInterval &&
         (fraction > kShortestInterval || fraction < kToleranceSeconds);
}

}  // namespace

std::optional<SYNC_PPS_INFO_STRUCT> PulseClock::htime_pps_handle(double time) {
  bool publish = reset_requested_.exchange(false);
  if (publish) {
    pps_state_ = PPS_UNLOCK;
    reference_.syncState = SYNC_TIME_SYNC;
  }
  switch (pps_state_) {
    case PPS_UNLOCK:
      start_locking(time);
      break;
    case PPS_LOCK_ING:
      try_to_lock(time);
      break;
    case PPS_LOCKED:
      publish = accept_locked_pulse(time) && htime_pps_update(time);
      break;
  }
  return publish ? std::optional(reference_) : std::nullopt;
}

void PulseClock::htime_sync_reset() {
  reset_requested_ = true;
  QZ_LOG_INFO("htime_sync_reset");
}

void PulseClock::start_locking(double time) {
  invalid_pulses_ = 0;
  next_factor_ = 0;
  sentence_time_ = 0;
  sync_state_ = SYNC_TIME_SYNC;
  last_pulse_ = time;
  pps_state_ = PPS_LOCK_ING;
  QZ_LOG_INFO("PPS_LOCK_ING...");
}

void PulseClock::try_to_lock(double time) {
  const double interval = time - last_pulse_;
  last_pulse_ = time;
  if (interval > kShortestInterval && interval < kLongestInterval) {
    rate_factors_.fill(1 / interval);
    pps_state_ = PPS_LOCKED;
    QZ_LOG_INFO("PPS_LOCKED.");
  } else {
    pps_state_ = PPS_UNLOCK;
  }
}

bool PulseClock::accept_locked_pulse(double time) {
  const double interval = time - last_pulse_;
  if (!is_whole_seconds(interval)) {
    QZ_LOG_WARN("PPS invalid!,delta=%.06lf", interval);
    if (++invalid_pulses_ >= kInvalidPulsesToUnlock) {
      pps_state_ = PPS_UNLOCK;
      QZ_LOG_WARN("PPS_UNLOCK.");
    }
    return false;
  }
  if (interval < kLongestInterval) {
    rate_factors_[next_factor_] = 1 / interval;
    next_factor_ = (next_factor_ + 1) % rate_factors_.size();
  }
  last_pulse_ = time;
  invalid_pulses_ = 0;
  return true;
}

bool PulseClock::htime_pps_update(double time) {
  if (sync_state_ == SYNC_STABLED) return count_seconds(time);
  if (sync_state_ == SYNC_STABLE_ING) {
    confirm_second(time);
  } else {
    take_first_second(time);
  }
  return false;
}

void PulseClock::take_first_second(double time) {
  const std::uint32_t sentence = sentence_time_;
  if (sentence == 0) {
    QZ_LOG_INFO("wait gnss time...");
    return;
  }
  QZ_LOG_INFO("gnss get time:%d", static_cast<int>(sentence));
  // A sentence follows the pulse whose time it gives, so this pulse marks the next second.
  stamp(std::int64_t{sentence} + 1, time);
  QZ_LOG_INFO("pps init value:%d", reference_.unixtime);
  agreeing_pulses_ = 0;
  sync_state_ = SYNC_STABLE_ING;
  QZ_LOG_INFO("SYNC_STABLE_ING...");
}

void PulseClock::confirm_second(double time) {
  const auto sentence = static_cast<std::int32_t>(sentence_time_.load());
  QZ_LOG_INFO("unixTime =%d,g_ppsInfo.utcSecond=%d", sentence, reference_.unixtime);
  if (sentence != reference_.unixtime) {
    sync_state_ = SYNC_TIME_SYNC;
    QZ_LOG_INFO("SYNC_TIME_SYNC.");
    return;
  }
  stamp(std::int64_t{sentence} + 1, time);
  reference_.syncState = SYNC_STABLE_ING;
  if (++agreeing_pulses_ >= kAgreeingPulsesToSettle) {
    sync_state_ = SYNC_STABLED;
    QZ_LOG_INFO("SYNC_STABLED.");
  }
}

bool PulseClock::count_seconds(double time) {
  const double interval = time - reference_.ppsTimeLocal;
  if (interval < 0) {
    QZ_LOG_ERROR("pps:cur time less than last!,cur=%0.6lf,last=%0.6lf", time,
                 reference_.ppsTimeLocal);
    return false;
  }
  const auto seconds = static_cast<std::int64_t>(interval + kRoundingSeconds);
  if (seconds != 1) QZ_LOG_WARN("pps: second inc =%d", static_cast<int>(seconds));
  stamp(reference_.unixtime + seconds, time);
  reference_.syncState = SYNC_STABLED;
  return true;
}

void PulseClock::stamp(std::int64_t second, double time) {
  reference_.unixtime = static_cast<std::int32_t>(second);
  reference_.ppsTimeLocal = time;
  reference_.secondCoe = htime_get_second_coe();
}

double PulseClock::htime_get_second_coe() const {
  const double mean = std::accumulate(rate_factors_.begin(), rate_factors_.end(), 0.0) /
                      static_cast<double>(rate_factors_.size());
  return mean < kLowestRateFactor || mean > kHighestRateFactor ? 1.0 : mean;
}

void PulseMonitor::check(double seconds_since_pulse) {
  if (!lost_ && seconds_since_pulse > kLostAfterSeconds) {
    lost_ = true;
    QZ_LOG_WARN("pps timeout!");
  } else if (lost_ && seconds_since_pulse < kBackWithinSeconds) {
    lost_ = false;
    QZ_LOG_WARN("pps recovery!");
  }
}

}  // namespace qz::htime
