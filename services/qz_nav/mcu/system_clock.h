#pragma once

#include <string>

#include "framework/util/clock.h"

namespace qz::nav {

enum class TimeZone { kLocal, kUtc };

// As 2024-06-13 08:30:15.
std::string to_text(const CalendarTime& time);

// Runs `date`, and gives its exit code.
int set_system_clock(const CalendarTime& time, TimeZone zone);

}  // namespace qz::nav
