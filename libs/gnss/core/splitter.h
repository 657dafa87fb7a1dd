// Cuts a receive buffer into frames. A brand's splitter is a table of rules over the first three
// bytes of a candidate frame, each naming the reader of that kind of frame.
#pragma once

#include <cstdint>
#include <span>

#include "libs/gnss/core/library.h"

namespace qz::gnss {

enum PRC_RSLT : std::int32_t {
  PRC_RSLT_UNKNOWN = 0,   // taken from the buffer but not usable
  PRC_RSLT_UNLONG = 1,    // not all of it has arrived
  PRC_RSLT_SUC = 2,       // decoded
  PRC_RSLT_UNCHECK = 3,   // a check or the format failed: a false start
  PRC_RSLT_UNF_HEAD = 4,  // no frame begins here
};

// What a frame reader works on: the message buffer with the first three bytes in place, and the
// receive buffer with its read cursor behind them.
struct FrameInput {
  std::uint8_t* message;
  ReceiveBuffer& buffer;
  GNSS_DATA_SOURCE_ENUM source;
  OEM_TYPE oem;            // the brand that RTCM 3 epochs are re-packed for
  std::uint32_t used = 3;  // bytes of the message buffer written
  bool too_long = false;   // a reader asked for more than the message buffer holds

  // Takes `count` bytes into message[at...]; false when they have not all arrived.
  bool take(std::uint32_t at, std::uint32_t count);
  // The same without taking them.
  bool peek(std::uint32_t at, std::uint32_t count);
  std::uint32_t available() const { return buffer.size(); }
};

using FrameReader = PRC_RSLT (*)(FrameInput& input);

// Matches when (byte & mask) == value for each of the first three bytes.
struct SplitRule {
  std::uint8_t value[3];
  std::uint8_t mask[3];
  FrameReader reader;
};

struct SplitterTable {
  std::span<const SplitRule> rules;
  OEM_TYPE rtcm_oem;
  // The pass ends after each byte it skips, so that a pass moves on by one byte at most.
  bool one_skip_per_pass = false;
};

// One pass: decodes frames until the data runs out, a frame is incomplete or a decoder refuses a
// frame. Bytes that begin no frame, and candidates that fail their check or their format, are
// skipped one byte at a time.
void split_pass(ReceiveBuffer& buffer, const SplitterTable& table, GNSS_DATA_SOURCE_ENUM source);

// Rules shared by the brands.
constexpr SplitRule text_rule(const char (&prefix)[4], FrameReader reader) {
  return {{static_cast<std::uint8_t>(prefix[0]), static_cast<std::uint8_t>(prefix[1]),
           static_cast<std::uint8_t>(prefix[2])},
          {0xFF, 0xFF, 0xFF},
          reader};
}
constexpr SplitRule bytes_rule(std::uint8_t b0, std::uint8_t b1, std::uint8_t b2,
                               FrameReader reader) {
  return {{b0, b1, b2}, {0xFF, 0xFF, 0xFF}, reader};
}
constexpr SplitRule first_byte_rule(std::uint8_t b0, FrameReader reader) {
  return {{b0, 0, 0}, {0xFF, 0, 0}, reader};
}

}  // namespace qz::gnss
