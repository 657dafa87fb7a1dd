#include "services/qz_ux/machine/start_hold.h"

#include "framework/log/log.h"

namespace qz::ux {
namespace {

using namespace std::chrono_literals;

constexpr unsigned kMcuBusyTimeoutTicks = 200;
// The time service locks again within about 7 s of a change of time.
constexpr auto kTimeSettleTimeout = 15s;

}  // namespace

bool StartHold::permit(bool start_waiting) {
  if (start_waiting) {
    // The change would unsettle the cameras' time in the project's first seconds.
    if (!busy_ticks_ || retried_) {
      QZ_LOG_INFO("ux refuse nav to config mcu, a project start is pending");
      return false;
    }
    retried_ = true;
    QZ_LOG_INFO("ux permit nav to config mcu again, a project start waits for it");
  } else {
    retried_ = false;
    QZ_LOG_INFO("ux permit nav to config mcu");
  }
  // Each permitted change has the whole time to complete, even if a start is asked meanwhile.
  busy_ticks_ = 0;
  return true;
}

void StartHold::complete(Millis now) {
  busy_ticks_.reset();
  QZ_LOG_INFO("nav cfg mcu complete");
  // The time service resets its reference at its next pulse. A reference that is not stable now
  // can only become so after that reset.
  settle_deadline_ = now + kTimeSettleTimeout;
  settle_reset_seen_ = !reference_stable_;
}

void StartHold::take_reference(SyncState state) {
  reference_stable_ = state == SYNC_STABLED;
  if (!settle_deadline_) return;
  if (!reference_stable_) {
    settle_reset_seen_ = true;
  } else if (settle_reset_seen_) {
    settle_deadline_.reset();
    QZ_LOG_INFO("ux time stable again after the mcu config");
  }
}

bool StartHold::holds(Millis now) {
  if (busy_ticks_ && ++*busy_ticks_ >= kMcuBusyTimeoutTicks) {
    QZ_LOG_ERROR("ux busy timeout!");
    busy_ticks_.reset();
  }
  if (busy_ticks_) return true;
  if (settle_deadline_ && now >= *settle_deadline_) {
    QZ_LOG_ERROR("ux time settle timeout!");
    settle_deadline_.reset();
  }
  return settle_deadline_.has_value();
}

}  // namespace qz::ux
