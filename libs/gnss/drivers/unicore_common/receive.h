// The Unicore receive steps: up to ten reads a pass into a receive buffer, and the watch on the
// second port's silence that moves a requested ephemeris clear on.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <ctime>

#include "libs/gnss/core/buffer.h"
#include "libs/gnss/core/nmea.h"
#include "libs/gnss/core/rtcm.h"
#include "libs/gnss/core/split_rules.h"
#include "libs/gnss/core/splitter.h"
#include "libs/gnss/core/types.h"

namespace qz::gnss::unicore {

struct SilenceWatch {
  bool silent = false;
  timespec since{};
};

enum class ClosedPort { kNothingToRead, kReadError };

// `watch` is given for the second port only. 0, or -1 after a read error.
QZ_INT32 read_port(int fd, ReceiveBuffer* buffer, ClosedPort closed, SilenceWatch* watch,
                   std::atomic<std::uint32_t>& cleaneph);

// A board's own binary rules, followed by the NMEA, answer, RTCM and CMR rules of all Unicore
// boards.
template <std::size_t N>
constexpr auto with_common_rules(const SplitRule (&own)[N]) {
  return join_rules(own, kNmeaTalkerRules,
                    {text_rule("$BD", common_prc_nmea), text_rule("$co", common_prc_answer)},
                    kRtcm2Rules, kCmrRules, kRtcm3Rules);
}

}  // namespace qz::gnss::unicore
