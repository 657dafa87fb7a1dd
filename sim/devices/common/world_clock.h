#pragma once

// The time that all simulated devices share. UTC is the host's clock, which the sandbox cannot set.

#include "sim/devices/common/control.h"

namespace sim {

// Unix seconds.
double utc_now();
void sleep_until_utc(double utc);

// Where the surveyor is in the walk. The rig sets "walk_start" (UTC, a whole second that lies a
// little ahead) in world.json; until then the walk's start is far away and the scanner stands
// still. Thread-safe.
class WorldClock {
 public:
  WorldClock();

  double walk_start_utc();

  // Seconds since the start of the walk, negative before it.
  double walk_time(double utc) { return utc - walk_start_utc(); }

 private:
  Switches world_;
  const double far_ahead_utc_;
};

}  // namespace sim
