/*
 * Publishes a host's Unix time on the bus and blocks the caller until acknowledge() stores an
 * answer or two seconds pass. pending_ admits one request at a time, and mutex_ guards it together
 * with result_.
 */
#include "services/qz_ux/machine/host_time.h"

#include <utility>

#include "framework/bus/bus.h"
#include "messages/events.h"
#include "services/qz_ux/settings/identity.h"

namespace qz::ux {

std::optional<double> ux_host_utc_time_unix_s_get(double time) {
  constexpr double kFirstSecond = 1388505600, kLastSecond = 4102444799;
  if (time >= kFirstSecond && time <= kLastSecond) return time;
  // 1700000000000 lies above kLastSecond, so it is taken as milliseconds and becomes 1700000000.
  if (time >= kFirstSecond * 1000 && time <= kLastSecond * 1000 + 999) return time / 1000;
  return std::nullopt;
}

HostTimeResult HostTime::ux_host_utc_time_set(double time) {
  constexpr std::chrono::seconds kAnswerTimeout{2};
  if (ux_gnss_board_required()) return HostTimeResult::kDeviceHasGnss;
  const auto seconds = ux_host_utc_time_unix_s_get(time);
  if (!seconds) return HostTimeResult::kInvalid;

  std::unique_lock lock(mutex_);
  if (std::exchange(pending_, true)) return HostTimeResult::kBusy;
  result_.reset();
  // Released during the publish so that acknowledge() can store an answer that arrives before the
  // wait begins.
  lock.unlock();
  qz_platform_sal_publish(MSG_ID_UX_SET_HOST_UTC_TIME, *seconds);
  lock.lock();
  answered_.wait_for(lock, kAnswerTimeout, [&] { return result_.has_value(); });
  pending_ = false;
  return result_.value_or(HostTimeResult::kTimeout);
}

void HostTime::acknowledge(const HOST_UTC_TIME_ACK_STRUCT& answer) {
  const std::lock_guard lock(mutex_);
  result_ = answer.result;
  answered_.notify_one();
}

}  // namespace qz::ux
