/*
 * Packs a typed payload behind a fixed 28-byte header and a CRC-32, and hands received payloads to
 * the handler registered for their type. Incoming bytes go through the scanner, which uses probe
 * to find intact frames and decode to read them; the handler is then looked up by type. Handlers
 * run inside the call that feeds the bytes.
 */
#include "framework/protocol/typed_frame.h"

#include <array>

#include "framework/log/log.h"
#include "framework/util/checksum.h"

namespace qz {
namespace {

constexpr std::size_t kHeaderBytes = 28;
// The last byte is the header size, so a frame with a header of another size is not taken for one
// of these.
constexpr std::array<std::uint8_t, 4> kLead = {0xAA, 0x44, 0x12, kHeaderBytes};
constexpr std::size_t kTypeOffset = 4;
constexpr std::size_t kLengthOffset = 8;
constexpr std::size_t kCheckBytes = 4;
constexpr std::size_t kOverheadBytes = kHeaderBytes + kCheckBytes;

}  // namespace

bool custom_proto__encode_data(std::uint16_t type, ByteView payload, Bytes& out) {
  out.clear();
  if (payload.size() > kTypedMaxPayloadBytes) {
    QZ_LOG_ERROR("[Pack Typed] buffer too short [%zu] < [%zu]!",
                 kTypedMaxPayloadBytes + kOverheadBytes, payload.size() + kOverheadBytes);
    return false;
  }
  LittleEndianWriter writer(out);
  writer.bytes(kLead);
  writer.write<std::uint16_t>(type);
  writer.write<std::uint16_t>(0);
  writer.write<std::uint16_t>(payload.size());
  // Fills the unused header bytes 10 to 27 with zeros, so that the payload starts at 28.
  out.resize(kHeaderBytes);
  writer.bytes(payload);
  // The checksum is computed before its own four bytes are added, and so covers exactly the header
  // and the payload.
  writer.write<std::uint32_t>(crc32_plain(out));
  return true;
}

Probe TypedFormat::probe(ByteView bytes) {
  if (!may_start_with(bytes, kLead)) return Probe::no_frame();
  if (bytes.size() < kHeaderBytes) return Probe::incomplete();
  const std::size_t length = load_le<std::uint16_t>(&bytes[kLengthOffset]);
  // Checked before waiting for more: a false start could otherwise claim 65535 bytes and hold up
  // the frames behind it.
  if (length > kTypedMaxPayloadBytes) return Probe::no_frame();
  if (bytes.size() < length + kOverheadBytes) return Probe::incomplete();
  const std::size_t check_at = kHeaderBytes + length;
  const bool intact =
      crc32_plain(bytes.first(check_at)) == load_le<std::uint32_t>(&bytes[check_at]);
  return intact ? Probe::frame(length + kOverheadBytes) : Probe::no_frame();
}

custom_proto_frame TypedFormat::decode(ByteView frame) {
  return {.type = load_le<std::uint16_t>(&frame[kTypeOffset]),
          .payload = frame.subspan(kHeaderBytes, frame.size() - kOverheadBytes)};
}

bool custom_proto__register_handler(TypedDecoder& decoder, std::uint16_t type,
                                    TypedDecoder::Handler handler) {
  // Calling an empty std::function throws, so it is kept out of the table that decoding calls
  // from.
  if (!handler) return false;
  // emplace leaves an existing entry alone, so the first handler of a type stays. The log shows
  // the type in hex: 20 appears as 14.
  if (!decoder.handlers.emplace(type, std::move(handler)).second) {
    QZ_LOG_ERROR("[Typed Proto] msg_type : %x already register", type);
    return false;
  }
  return true;
}

void custom_proto__decode_data(TypedDecoder& decoder, ByteView bytes) {
  decoder.scanner.feed(bytes, [&](const custom_proto_frame& frame) {
    const auto entry = decoder.handlers.find(frame.type);
    if (entry != decoder.handlers.end()) entry->second(frame.type, frame.payload);
  });
}

}  // namespace qz
