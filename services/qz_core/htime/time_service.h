#pragma once

#include "framework/app/app.h"
#include "services/qz_core/htime/pulse_clock.h"
#include "services/qz_core/htime/sentence_reader.h"

namespace qz::htime {

// Ties the raw monotonic clock to UTC and publishes the relation, MSG_ID_PPS_INFO, at every pulse.
// Once started it must live as long as the process, which it ends when the sentence line cannot be
// opened.
class TimeService {
 public:
  task_cfg task_cfg_htime();
  msg_cfg msg_cfg_htime();

 private:
  Result htime_init();
  void qz_htime_monitor_task();
  void htime_process_mcu_config(const qz_platform_sal_message& message);
  void htime_pps_detect_task();
  void read_pulse(const UniqueFd& device);
  void htime_pps_info_publish(const SYNC_PPS_INFO_STRUCT& reference);

  SentenceTime sentence_time_ = 0;
  SentenceReader sentences_{sentence_time_};
  PulseClock clock_{sentence_time_};
  PulseMonitor monitor_;
  std::atomic<double> latest_pulse_ = 0;
  std::optional<SyncState> published_state_;
};

}  // namespace qz::htime
