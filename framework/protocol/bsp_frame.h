#pragma once

// The board-support frame of the microcontroller's serial links (docs/framing.md).

#include <cstddef>
#include <cstdint>

#include "framework/protocol/frame_scanner.h"
#include "framework/util/bytes.h"

namespace qz {

inline constexpr std::size_t kBspMaxPayloadBytes = 1024;
// Set in the command of an answer.
inline constexpr std::uint32_t kBspAnswerBit = 0x800000;

enum class BspFrameType : std::uint8_t { kRequest = 0, kAnswer = 1, kNoAnswer = 2 };

struct Bsp_Frame {
  std::uint8_t sequence = 0;
  std::uint8_t source = 0;
  std::uint8_t destination = 0;
  BspFrameType type = BspFrameType::kRequest;
  std::uint8_t answer_code = 0;  // 4 bits
  std::uint32_t command = 0;     // 24 bits
  ByteView payload;
};

// Replaces the contents of `out`. False when the payload is too long.
[[nodiscard]] bool bsp_frame_encode(const Bsp_Frame& frame, Bytes& out);

struct BspFormat {
  static Probe probe(ByteView bytes);
  static Bsp_Frame decode(ByteView frame);
};

using BspDecoder = FrameScanner<BspFormat>;

}  // namespace qz
