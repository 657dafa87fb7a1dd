#pragma once

#include <atomic>
#include <thread>

#include "framework/util/nmea.h"
#include "framework/util/result.h"
#include "framework/util/unique_fd.h"
#include "services/qz_core/htime/pulse_clock.h"

namespace qz::htime {

// Keeps the time of the timing receiver's latest RMC sentence, on a thread of its own.
class SentenceReader {
 public:
  explicit SentenceReader(SentenceTime& time) : time_(time) {}

  Result gnss_app_init();

  // From now on a sentence counts also without a position fix. Thread-safe.
  void gnss_app_set_real_time_flag() { real_time_ = true; }

 private:
  Result gnss_app_uart_init();
  void gnss_app_recv_parse();

  SentenceTime& time_;
  std::atomic<bool> real_time_ = false;
  UniqueFd port_;
  nmea_frame frame_;
  std::jthread thread_;
};

}  // namespace qz::htime
