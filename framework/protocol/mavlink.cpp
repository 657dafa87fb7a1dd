/*
 * Builds and recognizes MAVLink 2 frames against a table of known messages. Sending looks the
 * message up, trims the payload and closes the frame with a checksum, while the channel carries
 * the sequence number from one frame to the next. Receiving has two steps: probe decides whether
 * the bytes start with a whole, intact frame, and decode then reads that frame without checking it
 * again. Both directions mix a byte from the message's row into the checksum, so an id without a
 * row can be neither sent nor verified.
 */
#include "framework/protocol/mavlink.h"

#include <algorithm>

namespace qz {
namespace {

constexpr std::uint8_t kMagic = 0xFD;
constexpr std::uint8_t kSignedFlag = 0x01;
constexpr std::size_t kHeaderBytes = 10;
constexpr std::size_t kChecksumBytes = 2;
constexpr std::size_t kSignatureBytes = 13;

const MavlinkMessageInfo* find_message(MavlinkDialect dialect, std::uint32_t id) {
  const auto row = std::ranges::find(dialect, id, &MavlinkMessageInfo::id);
  return row == dialect.end() ? nullptr : &*row;
}

// The id is bytes 7 to 9. Loading four bytes from 6 and shifting out the component id keeps the
// read inside the ten-byte header.
std::uint32_t message_id_of(ByteView frame) { return load_le<std::uint32_t>(&frame[6]) >> 8; }

// CRC-16/MCRF4XX of everything after the magic byte, then of the message's CRC extra.
std::uint16_t checksum(ByteView header_and_payload, const MavlinkMessageInfo& info) {
  constexpr std::uint16_t kReflectedPolynomial = 0x8408;
  std::uint16_t crc = 0xFFFF;
  const auto accumulate = [&crc](std::uint8_t byte) {
    crc ^= byte;
    for (int bit = 0; bit < 8; ++bit) crc = crc >> 1 ^ (crc & 1 ? kReflectedPolynomial : 0);
  };
  std::ranges::for_each(header_and_payload.subspan(1), accumulate);
  accumulate(info.crc_extra);
  return crc;
}

}  // namespace

bool mavlink_finalize_message_chan(MavlinkChannel& channel, std::uint32_t message_id,
                                   ByteView payload, Bytes& out) {
  out.clear();
  const MavlinkMessageInfo* info = find_message(channel.dialect, message_id);
  // The length is compared before trimming, so ten zeros for a nine-byte message are refused. A
  // refusal uses up no sequence number.
  if (!info || payload.size() > info->max_length) return false;
  while (!payload.empty() && payload.back() == 0) payload = payload.first(payload.size() - 1);
  // The standard never trims the first byte.
  const std::size_t length = std::max<std::size_t>(payload.size(), 1);

  LittleEndianWriter writer(out);
  writer.write<std::uint8_t>(kMagic);
  writer.write<std::uint8_t>(length);
  writer.write<std::uint16_t>(0);  // incompatibility and compatibility flags
  writer.write<std::uint8_t>(channel.next_sequence++);
  writer.write<std::uint8_t>(channel.system_id);
  writer.write<std::uint32_t>(channel.component_id | message_id << 8);
  writer.bytes(payload);
  // Adds the one zero byte that the length field promises when trimming left nothing; otherwise
  // the size is already right.
  out.resize(kHeaderBytes + length);
  writer.write<std::uint16_t>(checksum(out, *info));
  return true;
}

Probe MavlinkFormat::probe(ByteView bytes) const {
  if (bytes[0] != kMagic) return Probe::no_frame();
  if (bytes.size() < kHeaderBytes) return Probe::incomplete();
  const std::uint8_t flags = bytes[2];
  const MavlinkMessageInfo* info = find_message(dialect, message_id_of(bytes));
  if (!info || (flags & ~kSignedFlag) != 0) return Probe::no_frame();

  const std::size_t check_at = kHeaderBytes + bytes[1];
  // A signature only adds to the size: a 3-byte payload makes 15 bytes without one and 28 with it.
  const std::size_t size = check_at + kChecksumBytes + (flags != 0 ? kSignatureBytes : 0);
  if (bytes.size() < size) return Probe::incomplete();
  const bool intact =
      checksum(bytes.first(check_at), *info) == load_le<std::uint16_t>(&bytes[check_at]);
  return intact ? Probe::frame(size) : Probe::no_frame();
}

MavlinkMessage MavlinkFormat::decode(ByteView frame) const {
  MavlinkMessage message{.id = message_id_of(frame),
                         .sequence = frame[4],
                         .system_id = frame[5],
                         .component_id = frame[6]};
  // Needs a frame that probe accepted, as only then is the row known to exist. The storage starts
  // zeroed, so 3 received bytes of a 9-byte message are followed by six zeros.
  message.length = find_message(dialect, message.id)->max_length;
  std::ranges::copy(frame.subspan(kHeaderBytes, frame[1]), message.storage.begin());
  return message;
}

}  // namespace qz
