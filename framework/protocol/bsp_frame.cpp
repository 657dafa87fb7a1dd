#include "framework/protocol/bsp_frame.h"

#include <array>

#include "framework/util/checksum.h"

namespace qz {
namespace {

constexpr std::array<std::uint8_t, 2> kSync = {0xD5, 0xA5};
constexpr std::size_t kCheckedFrom = 3;
constexpr std::size_t kLengthOffset = 4;
constexpr std::size_t kHeaderBytes = 12;
constexpr std::size_t kCheckBytes = 4;
constexpr std::size_t kOverheadBytes = kHeaderBytes + kCheckBytes;

constexpr int kTypeShift = 30;
constexpr int kAnswerCodeShift = 26;
constexpr std::uint32_t kAnswerCodeMask = 0xF;
constexpr std::uint32_t kCommandMask = 0xFFFFFF;

}  // namespace

bool bsp_frame_encode(const Bsp_Frame& frame, Bytes& out) {
  out.clear();
  if (frame.payload.size() > kBspMaxPayloadBytes) return false;
  BigEndianWriter writer(out);
  writer.bytes(kSync);
  writer.write<std::uint8_t>(frame.sequence);
  writer.write<std::uint8_t>(0);
  writer.write<std::uint16_t>(frame.payload.size() + kOverheadBytes);
  writer.write<std::uint8_t>(frame.source);
  writer.write<std::uint8_t>(frame.destination);
  writer.write<std::uint32_t>(static_cast<std::uint32_t>(frame.type) << kTypeShift |
                              (frame.answer_code & kAnswerCodeMask) << kAnswerCodeShift |
                              (frame.command & kCommandMask));
  writer.bytes(frame.payload);
  writer.write<std::uint32_t>(crc32_zip(ByteView(out).subspan(kCheckedFrom)));
  return true;
}

Probe BspFormat::probe(ByteView bytes) {
  if (!may_start_with(bytes, kSync)) return Probe::no_frame();
  if (bytes.size() < kHeaderBytes) return Probe::incomplete();
  const std::size_t size = load_be<std::uint16_t>(&bytes[kLengthOffset]);
  if (size < kOverheadBytes || size > kOverheadBytes + kBspMaxPayloadBytes) {
    return Probe::no_frame();
  }
  if (bytes.size() < size) return Probe::incomplete();
  const std::size_t check_at = size - kCheckBytes;
  const bool intact = crc32_zip(bytes.first(check_at).subspan(kCheckedFrom)) ==
                      load_be<std::uint32_t>(&bytes[check_at]);
  return intact ? Probe::frame(size) : Probe::no_frame();
}

Bsp_Frame BspFormat::decode(ByteView frame) {
  const auto word = load_be<std::uint32_t>(&frame[8]);
  return {.sequence = frame[2],
          .source = frame[6],
          .destination = frame[7],
          .type = static_cast<BspFrameType>(word >> kTypeShift),
          .answer_code = static_cast<std::uint8_t>(word >> kAnswerCodeShift & kAnswerCodeMask),
          .command = word & kCommandMask,
          .payload = frame.subspan(kHeaderBytes, frame.size() - kOverheadBytes)};
}

}  // namespace qz
