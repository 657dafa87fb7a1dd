#pragma once

#include <mutex>

#include "framework/util/bytes.h"
#include "messages/time.h"

namespace qz::camera {

// Keeps the time service's latest reference and converts local times with it. Thread-safe.
class TimeClient {
 public:
  // Takes the payload of MSG_ID_PPS_INFO.
  void htime_cilent_msg_handler(ByteView payload);

  SyncState htime_cilent_get_status() const;
  bool stable() const { return htime_cilent_get_status() == SYNC_STABLED; }

  // From seconds of the raw monotonic clock to Unix seconds; 0 unless the reference is stable.
  double htime_cilent_local_to_utc_time(double local_time) const;
  double htime_cilent_get_utc_time() const;

 private:
  mutable std::mutex mutex_;
  SYNC_PPS_INFO_STRUCT reference_;
};

}  // namespace qz::camera
