/*
 * Converts between DataPacket and the fixed 588-byte little-endian payload. Both directions use
 * the same offsets, so a change of layout here reaches encoder and decoder together. The checksum
 * covers the bytes before it: encoding computes it last, and decoding compares it before the
 * fields are read.
 */
#include "platform/lidar_decoder/data_packet.h"

#include "framework/util/checksum.h"

namespace hld {
namespace {

using qz::load_le;
using qz::store_le;

constexpr std::string_view kMark = "LP1";
constexpr std::size_t kChannelCountAt = 3;
constexpr std::size_t kSequenceAt = 4;
constexpr std::size_t kTimeAt = 8;
constexpr std::size_t kAzimuthAt = 16;
constexpr std::size_t kReturnsAt = 20;
constexpr std::size_t kReturnBytes = 4;
// 589 - (630 - 588) = 547: the offset in the frame less the 42 header bytes.
constexpr std::size_t kClockStateAt = kClockStateOffsetInFrame - (kFrameBytes - kPayloadBytes);
constexpr std::size_t kChecksumAt = kPayloadBytes - sizeof(std::uint32_t);
// 20 + 128 * 4 = 532, so a full set of returns ends before the clock state at 547.
static_assert(kReturnsAt + kMaxChannels * kReturnBytes <= kClockStateAt);

// 128, which is above kLowestSynchronisedState, so an encoded true decodes as true.
constexpr std::uint8_t kClockSynchronised = 0x80;
constexpr std::uint8_t kBlockedFlag = 0x01;

}  // namespace

Payload encode_packet(const DataPacket& packet) {
  Payload payload{};
  std::ranges::copy(kMark, payload.begin());
  payload[kChannelCountAt] = packet.channel_count;
  store_le<std::uint32_t>(&payload[kSequenceAt], packet.sequence);
  store_le<std::int64_t>(&payload[kTimeAt], packet.time.count());
  store_le<std::uint32_t>(&payload[kAzimuthAt], packet.azimuth);
  std::uint8_t* slot = &payload[kReturnsAt];
  for (const Return& echo : packet.returns) {
    store_le<std::uint16_t>(slot, echo.range);
    slot[2] = echo.intensity;
    slot[3] = echo.blocked ? kBlockedFlag : 0;
    slot += kReturnBytes;
  }
  payload[kClockStateAt] = packet.synchronised ? kClockSynchronised : 0;
  store_le<std::uint32_t>(&payload[kChecksumAt],
                          qz::crc32_zip(qz::ByteView(payload).first(kChecksumAt)));
  return payload;
}

std::optional<DataPacket> decode_packet(qz::ByteView payload) {
  // The size comes first, because the reads after it use fixed offsets and rely on it.
  if (payload.size() != kPayloadBytes || !qz::chars_of(payload).starts_with(kMark) ||
      load_le<std::uint32_t>(&payload[kChecksumAt]) != qz::crc32_zip(payload.first(kChecksumAt))) {
    return std::nullopt;
  }
  DataPacket packet{.channel_count = payload[kChannelCountAt],
                    .sequence = load_le<std::uint32_t>(&payload[kSequenceAt]),
                    .azimuth = load_le<std::uint32_t>(&payload[kAzimuthAt]),
                    .time = std::chrono::nanoseconds(load_le<std::int64_t>(&payload[kTimeAt])),
                    .synchronised = payload[kClockStateAt] >= kLowestSynchronisedState};
  // The count bounds the index into returns in the loop below, which leaves the entries beyond it
  // at their defaults.
  if (packet.channel_count > kMaxChannels || packet.azimuth >= kAzimuthUnitsPerTurn ||
      packet.time.count() < 0) {
    return std::nullopt;
  }
  for (std::size_t channel = 0; channel < packet.channel_count; ++channel) {
    const std::uint8_t* slot = &payload[kReturnsAt + channel * kReturnBytes];
    packet.returns[channel] = {load_le<std::uint16_t>(slot), slot[2],
                               (slot[3] & kBlockedFlag) != 0};
  }
  return packet;
}

}  // namespace hld
