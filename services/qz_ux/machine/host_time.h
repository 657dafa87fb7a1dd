#pragma once

#include <condition_variable>
#include <mutex>
#include <optional>

#include "messages/time.h"

namespace qz::ux {

// Seconds from a Unix time in seconds or milliseconds; nothing outside the years 2014 to 2099.
std::optional<double> ux_host_utc_time_unix_s_get(double time);

// A device without GNSS gets its time from the app, by way of the navigation service. Thread-safe.
class HostTime {
 public:
  // Waits up to 2 s for the answer.
  HostTimeResult ux_host_utc_time_set(double time);
  void acknowledge(const HOST_UTC_TIME_ACK_STRUCT& answer);

 private:
  std::mutex mutex_;
  std::condition_variable answered_;
  bool pending_ = false;
  std::optional<HostTimeResult> result_;
};

}  // namespace qz::ux
