// The splitter rules that several brands share, and the join that makes a brand's table of them.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>

#include "libs/gnss/core/nmea.h"
#include "libs/gnss/core/rtcm.h"
#include "libs/gnss/core/splitter.h"

namespace qz::gnss {

// GPS, GLONASS, Galileo, BeiDou, QZSS and combined sentences.
inline constexpr SplitRule kNmeaTalkerRules[] = {
    text_rule("$GP", common_prc_nmea), text_rule("$GL", common_prc_nmea),
    text_rule("$GA", common_prc_nmea), text_rule("$GB", common_prc_nmea),
    text_rule("$GQ", common_prc_nmea), text_rule("$GN", common_prc_nmea),
};
inline constexpr SplitRule kRtcm2Rules[] = {
    first_byte_rule(0x66, common_prc_rtcm),
    first_byte_rule(0x59, common_prc_rtcm),
};
inline constexpr SplitRule kCmrRules[] = {
    bytes_rule(0x02, 0x00, 0x93, common_prc_cmr),
    bytes_rule(0x02, 0x00, 0x94, common_prc_cmr),
    bytes_rule(0x02, 0x00, 0x98, common_prc_cmr),
};
// 0xD3 followed by six zero bits.
inline constexpr SplitRule kRtcm3Rules[] = {
    {{0xD3, 0x00, 0x00}, {0xFF, 0xFC, 0x00}, common_prc_rtcmv3},
};

// The groups one after the other, in the order given; the first rule that matches wins.
template <std::size_t... N>
constexpr std::array<SplitRule, (N + ...)> join_rules(const SplitRule (&... groups)[N]) {
  std::array<SplitRule, (N + ...)> rules{};
  std::size_t at = 0;
  ((std::ranges::copy(groups, rules.begin() + at), at += N), ...);
  return rules;
}

}  // namespace qz::gnss
