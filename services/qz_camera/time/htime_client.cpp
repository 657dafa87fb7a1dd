#include "services/qz_camera/time/htime_client.h"

#include "framework/log/log.h"
#include "framework/util/clock.h"

namespace qz::camera {

void TimeClient::htime_cilent_msg_handler(ByteView payload) {
  if (payload.size() != sizeof(SYNC_PPS_INFO_STRUCT)) {
    QZ_LOG_ERROR("SYNC_PPS_INFO_STRUCT match error!");
    return;
  }
  const auto reference = *record_from<SYNC_PPS_INFO_STRUCT>(payload);
  QZ_LOG_INFO("unixtime:%d, ppsTimeLocal:%0.6lf, secondCoe:%0.6lf, syncState: %d (%s)",
              reference.unixtime, reference.ppsTimeLocal, reference.secondCoe,
              static_cast<int>(reference.syncState), sync_state_name(reference.syncState));
  const std::lock_guard lock(mutex_);
  reference_ = reference;
}

SyncState TimeClient::htime_cilent_get_status() const {
  const std::lock_guard lock(mutex_);
  return reference_.syncState;
}

double TimeClient::htime_cilent_local_to_utc_time(double local_time) const {
  const std::lock_guard lock(mutex_);
  if (reference_.syncState != SYNC_STABLED) return 0;
  return reference_.unixtime + (local_time - reference_.ppsTimeLocal) * reference_.secondCoe;
}

double TimeClient::htime_cilent_get_utc_time() const {
  return htime_cilent_local_to_utc_time(
      std::chrono::duration<double>(raw_monotonic_time()).count());
}

}  // namespace qz::camera
