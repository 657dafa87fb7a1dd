#pragma once

// MAVLink 2 framing, without signing. The message set is the caller's.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "framework/protocol/frame_scanner.h"
#include "framework/util/bytes.h"

namespace qz {

inline constexpr std::size_t kMavlinkMaxPayloadBytes = 255;

// One row of a dialect's `mavlink_message_crcs`. `min_length` leaves out the extension fields that
// a message may have grown. Messages are sent and decoded with `max_length` bytes; a received
// payload may be shorter, since the sender trims trailing zeros.
struct MavlinkMessageInfo {
  std::uint32_t id = 0;
  std::uint8_t crc_extra = 0;
  std::uint8_t min_length = 0;
  std::uint8_t max_length = 0;
  std::uint8_t flags = 0;  // MavlinkTargetFlag
  std::uint8_t target_system_offset = 0;
  std::uint8_t target_component_offset = 0;
};

// Which of a message's target offsets are meaningful.
enum MavlinkTargetFlag : std::uint8_t {
  MAVLINK_HAVE_TARGET_SYSTEM = 0x01,
  MAVLINK_HAVE_TARGET_COMPONENT = 0x02,
};

// The rows may be in any order, and must outlive whatever is given the table.
using MavlinkDialect = std::span<const MavlinkMessageInfo>;

struct MavlinkMessage {
  // Of the length that the dialect gives, with the zeros that the sender trimmed put back.
  ByteView payload() const { return ByteView(storage).first(length); }

  std::uint32_t id = 0;
  std::uint8_t sequence = 0;
  std::uint8_t system_id = 0;
  std::uint8_t component_id = 0;
  std::uint8_t length = 0;
  std::array<std::uint8_t, kMavlinkMaxPayloadBytes> storage{};
};

// The sending side of one connection.
struct MavlinkChannel {
  MavlinkDialect dialect;
  std::uint8_t system_id = 0;
  std::uint8_t component_id = 0;
  std::uint8_t next_sequence = 0;
};

// Replaces the contents of `out` with the channel's next frame, trailing zeros trimmed. False for a
// message that the dialect lacks or a payload longer than the message.
[[nodiscard]] bool mavlink_finalize_message_chan(MavlinkChannel& channel, std::uint32_t message_id,
                                                 ByteView payload, Bytes& out);

// A message that the dialect lacks cannot be checked, and counts as noise.
struct MavlinkFormat {
  Probe probe(ByteView bytes) const;
  MavlinkMessage decode(ByteView frame) const;

  MavlinkDialect dialect;
};

using MavlinkDecoder = FrameScanner<MavlinkFormat>;

}  // namespace qz
