#pragma once

// The microcontroller's answer to the point-time request.

#include <cstdint>
#include <optional>
#include <string>

#include "framework/util/bytes.h"
#include "framework/util/clock.h"

namespace qz::tsync {

inline constexpr std::uint32_t kPointTimeCommand = 4;

// `mcu_point_time`, little-endian: type, week, second of week, microseconds.
struct mcu_point_time {
  static constexpr std::size_t kBytes = 12;

  std::uint16_t type = 0;
  GpsTime time;
};

// Nothing for fewer than 12 bytes.
std::optional<mcu_point_time> decode_point_time(ByteView payload);

// The argument of `date -s` that sets the clock to that time, "YYYY-MM-DD hh:mm:ss" in the local
// time zone. The fraction of the second is dropped.
std::string date_argument(const GpsTime& time);

}  // namespace qz::tsync
