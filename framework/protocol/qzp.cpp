/*
 * Packs and unpacks two nested layers: a business packet of up to 64 KiB is cut into transfer
 * frames of at most 250 payload bytes each. On the way in, the transfer scanner yields frames, and
 * their payloads are joined in a buffer that is searched for whole business packets. Neither layer
 * has a checksum that is tested here; a frame is accepted by its sync bytes, its length and its
 * end mark. The channel and sequence of a transfer frame are decoded but play no part in the
 * joining.
 */
#include "framework/protocol/qzp.h"

#include <algorithm>
#include <array>
#include <optional>

#include "framework/log/log.h"

namespace qz {
namespace {

constexpr std::array<std::uint8_t, 2> kTransferSync = {'$', '$'};
constexpr std::array<std::uint8_t, 2> kTransferEnd = {'\r', '\n'};
constexpr std::size_t kTransferHeaderBytes = 5;
constexpr int kSequenceModulus = 251;

constexpr std::array<std::uint8_t, 2> kBusinessSync = {0x04, 0x11};
constexpr std::array<std::uint8_t, 2> kBusinessEnd = {0x09, '$'};
constexpr std::size_t kBusinessLengthOffset = 11;
constexpr std::size_t kBusinessHeaderBytes = 13;
// The 13 header bytes, the four zero bytes written after the payload and the two of the end mark.
constexpr std::size_t kBusinessOverheadBytes = 19;
// A packet with one command-block header and no item.
constexpr std::size_t kShortestBusinessBytes = 25;

// The end mark is looked for only where the length field puts it, so the same two bytes inside a
// payload do no harm.
Probe probe_ending(ByteView bytes, std::size_t size, ByteView end) {
  if (bytes.size() < size) return Probe::incomplete();
  return std::ranges::equal(bytes.first(size).last(end.size()), end) ? Probe::frame(size)
                                                                     : Probe::no_frame();
}

Probe probe_business(ByteView bytes) {
  if (!may_start_with(bytes, kBusinessSync)) return Probe::no_frame();
  if (bytes.size() < kShortestBusinessBytes) return Probe::incomplete();
  const std::size_t length = load_be<std::uint16_t>(&bytes[kBusinessLengthOffset]);
  // Also bounds the wait for the rest of a packet: no candidate can ask for more than 65280 + 19 =
  // 65299 bytes.
  if (length > kQzpMaxBusinessPayloadBytes) return Probe::no_frame();
  return probe_ending(bytes, length + kBusinessOverheadBytes, kBusinessEnd);
}

// The payload is a view into the packet, not a copy, and lives no longer than the bytes behind it.
qzp_business_packet decode_business(ByteView packet) {
  return {.type = packet[2],
          .serial = load_be<std::uint32_t>(&packet[3]),
          .payload = packet.subspan(kBusinessHeaderBytes, packet.size() - kBusinessOverheadBytes)};
}

}  // namespace

bool qz_business_protocol_data_packet(const qzp_business_packet& packet, Bytes& out) {
  if (packet.payload.empty()) {
    QZ_LOG_ERROR("qz_business_protocol_data_packet : len is zero ! > err");
    return false;
  }
  if (packet.payload.size() > kQzpMaxBusinessPayloadBytes) {
    QZ_LOG_ERROR("qz_business_protocol_data_packet : data is not enough space to save ! > err");
    return false;
  }
  BigEndianWriter writer(out);
  writer.bytes(kBusinessSync);
  writer.write<std::uint8_t>(packet.type);
  writer.write<std::uint32_t>(packet.serial);
  writer.write<std::uint32_t>(1);
  writer.write<std::uint16_t>(packet.payload.size());
  writer.bytes(packet.payload);
  writer.write<std::uint32_t>(0);
  writer.bytes(kBusinessEnd);
  return true;
}

bool qz_transfer_protocol_data_packet(ByteView data, std::uint8_t channel, std::uint8_t& sequence,
                                      Bytes& out) {
  if (data.empty()) {
    QZ_LOG_ERROR("len is zero ! > err");
    return false;
  }
  BigEndianWriter writer(out);
  // A packet of 724 bytes leaves as pieces of 250, 250 and 224, each with seven bytes of framing.
  while (!data.empty()) {
    const ByteView piece = data.first(std::min(data.size(), kQzpMaxTransferPayloadBytes));
    writer.bytes(kTransferSync);
    writer.write<std::uint8_t>(channel);
    writer.write<std::uint8_t>(sequence);
    writer.write<std::uint8_t>(piece.size());
    writer.bytes(piece);
    writer.bytes(kTransferEnd);
    // Runs from 0 to 250 and then starts over. The caller keeps the value, so numbering continues
    // across calls.
    sequence = (sequence + 1) % kSequenceModulus;
    data = data.subspan(piece.size());
  }
  return true;
}

Probe QzpTransferFormat::probe(ByteView bytes) {
  if (!may_start_with(bytes, kTransferSync)) return Probe::no_frame();
  if (bytes.size() < kTransferHeaderBytes) return Probe::incomplete();
  // The length byte can say up to 255. A frame with 251 to 255 payload bytes is still accepted
  // here and is turned down by qzp_parser_business.
  return probe_ending(bytes, kTransferHeaderBytes + bytes[4] + kTransferEnd.size(), kTransferEnd);
}

qzp_transfer_frame QzpTransferFormat::decode(ByteView frame) {
  return {.channel = frame[2],
          .sequence = frame[3],
          .payload = frame.subspan(kTransferHeaderBytes, frame[4])};
}

void QzpDecoder::qzp_parser_decode(ByteView bytes, const Sink& sink) {
  transfer_.feed(
      bytes, [&](const qzp_transfer_frame& frame) { qzp_parser_business(frame.payload, sink); });
}

// Unlike a FrameScanner this looks past an unfinished packet: a client that gives one up must not
// have to send 64 KiB before it is heard again.
void QzpDecoder::qzp_parser_business(ByteView payload, const Sink& sink) {
  if (payload.size() > kQzpMaxTransferPayloadBytes) {
    QZ_LOG_ERROR("input transfer layer length is too bigger");
    return;
  }
  if (business_.size() + payload.size() < kShortestBusinessBytes) {
    QZ_LOG_ERROR("length of business layer too short");
    return;
  }
  business_.insert(business_.end(), payload.begin(), payload.end());

  std::optional<std::size_t> first_unfinished;
  for (std::size_t at = 0; at < business_.size();) {
    const ByteView rest = ByteView(business_).subspan(at);
    const Probe probe = probe_business(rest);
    if (probe.verdict == Probe::Verdict::kFrame) {
      // The packet points into business_, which is why the buffer is cut only after the loop. For
      // the same reason the sink must not feed this decoder.
      sink(decode_business(rest.first(probe.size)));
      // A whole packet proves the unfinished start before it abandoned, so those bytes go too.
      first_unfinished.reset();
      at += probe.size;
      continue;
    }
    // Only the earliest candidate is remembered, since everything behind it may be part of its
    // payload. The search still goes on one byte further.
    if (probe.verdict == Probe::Verdict::kIncomplete && !first_unfinished) first_unfinished = at;
    ++at;
  }
  // Keeps the bytes from the earliest open candidate on, or nothing. What stays is therefore
  // always shorter than the longest packet.
  const auto consumed = static_cast<std::ptrdiff_t>(first_unfinished.value_or(business_.size()));
  business_.erase(business_.begin(), business_.begin() + consumed);
}

}  // namespace qz
