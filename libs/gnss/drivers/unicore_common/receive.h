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
inline constexpr std::size_t kCommonRules = 14;

template <std::size_t N>
constexpr std::array<SplitRule, N + kCommonRules> with_common_rules(const SplitRule (&own)[N]) {
  const SplitRule common[] = {
      text_rule("$GP", common_prc_nmea),
      text_rule("$GL", common_prc_nmea),
      text_rule("$GA", common_prc_nmea),
      text_rule("$GB", common_prc_nmea),
      text_rule("$GQ", common_prc_nmea),
      text_rule("$GN", common_prc_nmea),
      text_rule("$BD", common_prc_nmea),
      text_rule("$co", common_prc_answer),
      first_byte_rule(0x66, common_prc_rtcm),
      first_byte_rule(0x59, common_prc_rtcm),
      bytes_rule(0x02, 0x00, 0x93, common_prc_cmr),
      bytes_rule(0x02, 0x00, 0x94, common_prc_cmr),
      bytes_rule(0x02, 0x00, 0x98, common_prc_cmr),
      {{0xD3, 0x00, 0x00}, {0xFF, 0xFC, 0x00}, common_prc_rtcmv3},
  };
  static_assert(sizeof common / sizeof common[0] == kCommonRules);
  std::array<SplitRule, N + kCommonRules> rules{};
  for (std::size_t i = 0; i < N; ++i) rules[i] = own[i];
  for (std::size_t i = 0; i < kCommonRules; ++i) rules[N + i] = common[i];
  return rules;
}

}  // namespace qz::gnss::unicore
