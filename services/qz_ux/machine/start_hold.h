#pragma once

#include <chrono>
#include <optional>

#include "messages/time.h"

namespace qz::ux {

// Holds a project's start around the navigation service's change from the microcontroller's own
// time to GNSS time. The change ends with a new system time, after which the time service locks
// onto the pulses again and the cameras have no time for some seconds.
//
// The navigation service asks for the change with each heartbeat until it has completed; a
// permission whose change went wrong (a lost answer of the microcontroller) is followed by the
// next request. The rules:
//  - While no start waits, every request is permitted.
//  - While a start waits, no change begins. The one exception is the change that was permitted and
//    has not completed: it is asked again after a lost answer and permitted once more, since the
//    start waits for it anyway.
//  - A start waits from each permission until its change completes, at most 200 ticks after the
//    latest permission (the navigation service gives up its own attempt long before), and from the
//    completion until the reference that it unsettled is stable again, at most 15 s.
// So a start waits through at most two permitted changes and one settling, and no change
// completes once it has gone out.
//
// The decision only: no I/O and no lock. The state machine calls it under its own mutex, once a
// tick from the ready state and from the handlers of the requests and of the time records.
class StartHold {
 public:
  using Millis = std::chrono::milliseconds;

  // Whether the change may begin now.
  bool permit(bool start_waiting);
  // The change has completed: the time service is about to reset its reference.
  void complete(Millis now);
  void take_reference(SyncState state);

  // One tick of the ready state: while it returns true, no project starts.
  bool holds(Millis now);
  // The start that waited went out or was withdrawn.
  void start_ended() { retried_ = false; }

 private:
  std::optional<unsigned> busy_ticks_;  // since the latest permission, until the completion
  bool retried_ = false;                // the waiting start's one more permission is spent
  // From the completion until the reference is stable again: when the wait gives up, and whether
  // the reset has been seen yet.
  std::optional<Millis> settle_deadline_;
  bool settle_reset_seen_ = false;
  bool reference_stable_ = true;  // the latest one
};

}  // namespace qz::ux
