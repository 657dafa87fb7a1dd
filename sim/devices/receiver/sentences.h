#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "sim/scene/gnss.h"

namespace sim {

// Speed in m/s, and course in degrees from north.
double ground_speed(const GnssFix& fix);
double course(const GnssFix& fix);

// The NMEA output of that kind ("GGA") for one epoch; nothing when the name is not a sentence's.
std::optional<std::string> nmea_output(std::string_view name, const GnssFix& fix);

}  // namespace sim
