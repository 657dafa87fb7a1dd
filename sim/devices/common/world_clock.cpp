/*
 * Gives the host's UTC as fractional Unix seconds. While world.json sets no walk start, it lies a
 * day after the WorldClock was made, on a whole second.
 */
#include "sim/devices/common/world_clock.h"

#include <cmath>
#include <thread>

namespace sim {

using Seconds = std::chrono::duration<double>;

double utc_now() { return Seconds(std::chrono::system_clock::now().time_since_epoch()).count(); }

void sleep_until_utc(double utc) { std::this_thread::sleep_for(Seconds(utc - utc_now())); }

WorldClock::WorldClock()
    : world_("world"),
      far_ahead_utc_(std::floor(utc_now()) + Seconds(std::chrono::days(1)).count()) {}

double WorldClock::walk_start_utc() { return world_.number("walk_start", far_ahead_utc_); }

}  // namespace sim
