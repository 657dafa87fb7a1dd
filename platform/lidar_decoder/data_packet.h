// The lidar's data packet: one firing of all channels (docs/lidar.md).
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <optional>

#include "framework/util/bytes.h"

namespace hld {

inline constexpr std::size_t kMaxChannels = 128;
inline constexpr std::size_t kPayloadBytes = 588;
// With the Ethernet, IPv4 and UDP headers.
inline constexpr std::size_t kFrameBytes = 630;

inline constexpr std::size_t kClockStateOffsetInFrame = 589;
inline constexpr std::uint8_t kLowestSynchronisedState = 112;

inline constexpr double kMetresPerRangeUnit = 0.002;
inline constexpr std::uint32_t kAzimuthUnitsPerTurn = 3'600'000;

struct Return {
  std::uint16_t range = 0;  // 0 when nothing came back
  std::uint8_t intensity = 0;
  bool blocked = false;  // the beam ended on the window
};

struct DataPacket {
  std::uint8_t channel_count = 0;
  std::uint32_t sequence = 0;
  // Anticlockwise from the x axis, seen from +z.
  std::uint32_t azimuth = 0;
  // Since 1970 when synchronised, else since the lidar was switched on.
  std::chrono::nanoseconds time{};
  bool synchronised = false;
  std::array<Return, kMaxChannels> returns{};
};

using Payload = std::array<std::uint8_t, kPayloadBytes>;

Payload encode_packet(const DataPacket& packet);

// Nothing unless size, mark, checksum and fields are right.
std::optional<DataPacket> decode_packet(qz::ByteView payload);

}  // namespace hld
