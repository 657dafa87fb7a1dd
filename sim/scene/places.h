#pragma once

#include <cstdint>
#include <memory>

#include "sim/scene/walk.h"
#include "sim/scene/world.h"

namespace sim {

// A world and a free way through it. A test may replace either with its own.
struct Place {
  std::shared_ptr<const World> world;
  Route route;
};

// Each route starts at (0, 0, 1.4), heading east, and all but the corridor's are closed. The seed
// places the clutter.

// 14 x 10 m with pillars, furniture and a ramp; a round of 22 m.
Place room(std::uint64_t seed = 1);
// Corridors 4 m wide around a block; a circuit of 76 m with four turns, 65 s.
Place building(std::uint64_t seed = 1);
// 44 x 32 m under the sky, walled, with sheds, posts and ramps; a round of 87 m.
Place yard(std::uint64_t seed = 1);
// 4 m wide with buttresses and clutter, walked once from end to end: for long walks that never
// come back. The route is not closed.
Place corridor(double length, std::uint64_t seed = 1);

}  // namespace sim
