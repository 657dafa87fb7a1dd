#include "libs/gnss/core/binary_frame.h"

#include "libs/file_io/little_endian.h"
#include "libs/gnss/core/frame_check.h"
#include "libs/gnss/core/log.h"

namespace qz::gnss {

PRC_RSLT read_binary_frame(FrameInput& input, const BinaryFraming& framing, BinaryFrame& frame) {
  const std::uint32_t fixed = framing.header_length_on_wire ? 28 : framing.header_length;
  if (!input.take(3, fixed - 3)) return PRC_RSLT_UNLONG;
  const auto* bytes = reinterpret_cast<const char*>(input.message);
  frame.header_length = framing.header_length_on_wire ? input.message[3] : framing.header_length;
  if (frame.header_length < framing.header_length ||
      frame.header_length > framing.max_header_length) {
    GNSS_LOG(kLogError, "header length err[%u]!\n", frame.header_length);
    return PRC_RSLT_UNCHECK;
  }
  frame.id = file_io::load<std::uint16_t>(bytes, framing.id_offset);
  const std::uint32_t body = file_io::load<std::uint16_t>(bytes, framing.body_length_offset);
  frame.length = frame.header_length + body + 4;
  if (frame.length >= framing.refused_length) {
    GNSS_LOG(kLogError, "data parsing unknown err[%u]!\n", frame.length);
    return PRC_RSLT_UNCHECK;
  }
  if (!input.take(fixed, frame.length - fixed)) return PRC_RSLT_UNLONG;
  return frame_intact(FrameCheck::kCrc32, input.message, frame.length) ? PRC_RSLT_SUC
                                                                       : PRC_RSLT_UNCHECK;
}

}  // namespace qz::gnss
