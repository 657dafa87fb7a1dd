/*
 * Exchanges typed frames with the navigation service over two non-blocking pipes, one for each
 * direction, and passes what it reads to the registered handlers.
 */
#include "services/qz_ux/nav_link/nav_link.h"

#include <array>

namespace qz::ux {

void NavLink::ux_communication_init() {
  from_nav_ = FIFO_Open(kDataToUxPipe, PipeMode::kNonBlocking);
  const std::lock_guard lock(send_mutex_);
  to_nav_ = FIFO_Open(kUxToDataPipe, PipeMode::kNonBlocking);
}

bool NavLink::module_communication_ux_to_data(NAV_UX_DATA_TYPE type, ByteView payload) {
  Bytes frame;
  if (!custom_proto__encode_data(type, payload, frame)) return false;
  // The frame is encoded before the lock is taken, so the mutex covers only the use of the shared
  // pipe.
  const std::lock_guard lock(send_mutex_);
  return ipc_write(to_nav_, frame) == kOk;
}

bool NavLink::register_handler(NAV_UX_DATA_TYPE type, TypedDecoder::Handler handler) {
  return custom_proto__register_handler(decoder_, type, std::move(handler));
}

bool NavLink::ux_communication_data_parser() {
  std::array<std::uint8_t, 6144> buffer;
  std::size_t count = 0;
  // A failed read and an empty pipe look alike to the caller.
  if (ipc_read(from_nav_, buffer, count) != kOk || count == 0) return false;
  custom_proto__decode_data(decoder_, ByteView(buffer).first(count));
  return true;
}

}  // namespace qz::ux
