/*
 * Walks the receive buffer candidate by candidate: three bytes are read, the first matching rule
 * picks a reader, and the reader pulls the rest through FrameInput. Its verdict moves the buffer's
 * record: a decoded frame is passed over, a false start costs one byte, and an unfinished frame
 * leaves the record where it was for the next pass. Passes share the library's one message buffer,
 * so two must not run at once.
 */
#include "libs/gnss/core/splitter.h"

#include <cstring>

namespace qz::gnss {
namespace {

constexpr std::uint32_t kRoomBeforePass = 8192;

bool matches(const SplitRule& rule, const std::uint8_t* bytes) {
  for (int i = 0; i < 3; ++i) {
    if ((bytes[i] & rule.mask[i]) != rule.value[i]) return false;
  }
  return true;
}

PRC_RSLT read_frame(FrameInput& input, const SplitterTable& table) {
  for (const SplitRule& rule : table.rules) {
    if (matches(rule, input.message)) return rule.reader(input);
  }
  return PRC_RSLT_UNF_HEAD;
}

}  // namespace

bool FrameInput::take(std::uint32_t at, std::uint32_t count) {
  // Added in 64 bits, as a huge count could wrap a 32-bit sum round to a small one.
  if (static_cast<std::uint64_t>(at) + count > kMessageBytes) {
    too_long = true;
    return false;
  }
  if (!buffer.get(message + at, count)) return false;
  if (at + count > used) used = at + count;
  return true;
}

bool FrameInput::peek(std::uint32_t at, std::uint32_t count) {
  if (static_cast<std::uint64_t>(at) + count > kMessageBytes) {
    too_long = true;
    return false;
  }
  if (!buffer.content(message + at, count)) return false;
  if (at + count > used) used = at + count;
  return true;
}

void split_pass(ReceiveBuffer& buffer, const SplitterTable& table, GNSS_DATA_SOURCE_ENUM source) {
  std::uint8_t* message = library().message.data();
  if (static_cast<std::uint64_t>(buffer.end()) + kRoomBeforePass > ReceiveBuffer::kCapacity) {
    buffer.rearrange();
  }
  buffer.record_to_offset();
  for (;;) {
    if (!buffer.get(message, 3)) return;
    FrameInput input{message, buffer, source, table.rtcm_oem};
    PRC_RSLT result = read_frame(input, table);
    // Overrides even PRC_RSLT_UNLONG, which would end each pass at this same candidate and stall
    // the stream.
    if (input.too_long) result = PRC_RSLT_UNCHECK;
    std::memset(message, 0, input.used);  // the buffer is all zero between frames
    switch (result) {
      case PRC_RSLT_SUC:
        buffer.record_to_buffer();
        break;
      case PRC_RSLT_UNF_HEAD:
      case PRC_RSLT_UNCHECK:  // a false start: what it took may hold the next frame
        buffer.move_offset(1);
        buffer.record_to_offset();
        if (table.one_skip_per_pass) return;
        break;
      case PRC_RSLT_UNLONG:
        return;
      default:
        buffer.record_to_buffer();
        return;
    }
  }
}

}  // namespace qz::gnss
