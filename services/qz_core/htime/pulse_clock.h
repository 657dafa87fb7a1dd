#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <optional>

#include "messages/time.h"

namespace qz::htime {

enum PpsState { PPS_UNLOCK, PPS_LOCK_ING, PPS_LOCKED };

// The UTC second of the last good RMC sentence; 0 when there is none.
using SentenceTime = std::atomic<std::uint32_t>;

// Locks onto the pulse train, checks its second count against the sentences, and from then on
// counts seconds by the pulses alone. One thread hands it the pulses; any may call the rest.
class PulseClock {
 public:
  explicit PulseClock(SentenceTime& sentence_time) : sentence_time_(sentence_time) {}

  // Takes a pulse's time on the raw monotonic clock. Returns the record to publish, if any.
  std::optional<SYNC_PPS_INFO_STRUCT> htime_pps_handle(double time);

  // Starts over at the next pulse, which then withdraws the reference.
  void htime_sync_reset();

  PpsState pps_state() const { return pps_state_; }

 private:
  void start_locking(double time);
  void try_to_lock(double time);
  bool accept_locked_pulse(double time);
  bool htime_pps_update(double time);
  void take_first_second(double time);
  void confirm_second(double time);
  bool count_seconds(double time);
  void stamp(std::int64_t second, double time);
  double htime_get_second_coe() const;

  SentenceTime& sentence_time_;
  std::atomic<bool> reset_requested_ = false;
  std::atomic<PpsState> pps_state_ = PPS_UNLOCK;
  SyncState sync_state_ = SYNC_TIME_SYNC;
  SYNC_PPS_INFO_STRUCT reference_;
  std::array<double, 5> rate_factors_{};
  std::size_t next_factor_ = 0;
  double last_pulse_ = 0;
  int invalid_pulses_ = 0;
  int agreeing_pulses_ = 0;
};

// Says in the log when the pulses stay away and when they are back.
class PulseMonitor {
 public:
  void check(double seconds_since_pulse);

 private:
  bool lost_ = false;
};

}  // namespace qz::htime
