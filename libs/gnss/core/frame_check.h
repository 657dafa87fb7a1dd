// The checks that the receiver's frames carry, verified where a frame is split out of the stream.
//
// A frame whose check fails is neither decoded nor published: its reader returns
// PRC_RSLT_UNCHECK and the splitter treats it as a false start, going on at the next byte, so
// that the frame behind it is still found. Failures are counted per kind and logged at a limited
// rate.
#pragma once

#include <cstdint>

namespace qz::gnss {

enum class FrameCheck : std::uint8_t {
  kNmea,   // XOR of the characters between "$" and "*", two hexadecimal digits
  kRtcm3,  // CRC-24Q over header and message, three bytes, most significant first
  kRtcm2,  // the 6-bit parity of every 30-bit word
  kSum8,   // CMR and Trimble packets: 8-bit sum of status, type, length and data; end byte 0x03
  kCrc32,  // the 0xAA 0x44 binary logs: CRC-32 of header and body, four bytes, little-endian
  kSbf,    // SBF blocks: CRC-16 of everything after the CRC field, at offset 2, little-endian
  kCount,
};

// True when the frame's check holds; otherwise the failure is counted and logged.
bool frame_intact(FrameCheck kind, const std::uint8_t* frame, std::uint32_t length);

// Failed checks of one kind since the library started.
std::uint64_t frame_check_failures(FrameCheck kind);

const char* frame_check_name(FrameCheck kind);

}  // namespace qz::gnss
