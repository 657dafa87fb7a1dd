#pragma once

#include "sim/devices/common/world_clock.h"
#include "sim/scene/scene.h"

namespace sim {

// The scene that all simulated devices show, in real time: its times are UTC. From world.json:
//   "place"       "building" (the default), "room" or "yard"; read once
//   "laps"        of the place's circuit, 1 by default; read once
//   "gnss_noise"  metres per axis, 0.005 by default; read once
//   "walk_start"  see WorldClock
// Thread-safe.
class Stage {
 public:
  Stage();

  // Cheap. Ask again for every batch of readings, since the walk may have been started.
  Scene scene() { return scene_.starting_at(clock_.walk_start_utc()); }

 private:
  WorldClock clock_;
  const Scene scene_;
};

}  // namespace sim
