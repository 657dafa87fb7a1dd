#pragma once

#include <string_view>

#include "framework/util/bytes.h"
#include "sim/scene/gnss.h"

namespace sim {

// An observation or ephemeris log of a realistic size. Its content is arbitrary: the scanner only
// stores it.
qz::Bytes raw_log(std::string_view name, std::int64_t utc_ms);

// What the GNSS library decodes, for one epoch: satellites, dilution of precision, then position
// and velocity.
qz::Bytes position_logs(const GnssFix& fix, std::int64_t utc_ms);

}  // namespace sim
