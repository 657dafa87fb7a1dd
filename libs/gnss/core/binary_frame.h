// The binary logs that begin 0xAA 0x44: a header, a body whose length the header gives, and a
// 4-byte CRC-32 of both.
#pragma once

#include <cstdint>

#include "libs/gnss/core/splitter.h"

namespace qz::gnss {

struct BinaryFraming {
  std::uint32_t header_length;       // fixed; or the least accepted when taken from the wire
  bool header_length_on_wire;        // at byte 3
  std::uint32_t max_header_length;   // when taken from the wire
  std::uint32_t id_offset;           // 16 bits
  std::uint32_t body_length_offset;  // 16 bits
  // Frames whose header, body and CRC add up to this or more are refused.
  std::uint32_t refused_length;
};

// The Unicore N4 framing: a 24-byte header.
inline constexpr BinaryFraming kN4Framing{n4_header::kLength,        false,
                                          n4_header::kLength,        n4_header::kMessageId,
                                          n4_header::kMessageLength, kMessageBytes + 1};

struct BinaryFrame {
  std::uint32_t id;
  std::uint32_t length;  // header, body and CRC
  std::uint32_t header_length;
};

// Completes the frame in the message buffer. PRC_RSLT_SUC with the frame, PRC_RSLT_UNLONG while
// it has not all arrived, PRC_RSLT_UNCHECK for a length that cannot be (logged) or a CRC that
// does not match (counted).
PRC_RSLT read_binary_frame(FrameInput& input, const BinaryFraming& framing, BinaryFrame& frame);

}  // namespace qz::gnss
