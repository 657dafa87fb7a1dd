/*
 * Frames navigation data for the pipe to qz_ux and hands what comes back on a second pipe to the
 * registered handlers. The decoder has no lock, so registration and parsing belong on one thread.
 */
#include "services/qz_nav/data_link/data_link.h"

#include <climits>

#include "framework/util/pipe.h"

namespace qz::nav {

void DataLink::data_communication_init() {
  to_ux_ = FIFO_Open(kDataToUxPipe, PipeMode::kNonBlocking);
  from_ux_ = FIFO_Open(kUxToDataPipe, PipeMode::kNonBlocking);
}

void DataLink::module_communication_data_to_ux(NAV_UX_DATA_TYPE type, ByteView payload) {
  // Covers the encoding too, because all senders share frame_.
  const std::lock_guard lock(write_mutex_);
  if (custom_proto__encode_data(type, payload, frame_)) FIFO_Write(to_ux_, frame_);
}

void DataLink::dataProcess_data_parser_register(NAV_UX_DATA_TYPE type,
                                                TypedDecoder::Handler handler) {
  custom_proto__register_handler(decoder_, type, std::move(handler));
}

void DataLink::data_communication_data_parser() {
  std::array<std::uint8_t, PIPE_BUF> buffer;
  const ssize_t count = FIFO_Read(from_ux_, buffer);
  if (count > 0) custom_proto__decode_data(decoder_, ByteView(buffer).first(count));
}

}  // namespace qz::nav
