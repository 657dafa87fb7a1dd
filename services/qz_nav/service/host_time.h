#pragma once

#include <optional>

#include "framework/util/clock.h"

namespace qz::nav {

// The app sends Unix time in seconds or in milliseconds. Nothing outside the years 2014 to 2099.
std::optional<double> nav_host_utc_time_unix_s_get(double host_time);

// In whole seconds of UTC.
std::optional<CalendarTime> nav_host_utc_time_struct_make(double host_time);

}  // namespace qz::nav
