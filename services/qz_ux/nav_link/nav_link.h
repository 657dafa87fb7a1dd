#pragma once

#include <mutex>

#include "framework/protocol/typed_frame.h"
#include "framework/util/pipe.h"
#include "messages/nav_ux_link.h"

namespace qz::ux {

// This service's end of the pipe pair to qz_nav. Any thread may send. Receiving, with the
// registration of its handlers, belongs to one thread and begins after the pipes are open.
class NavLink {
 public:
  // A pipe that cannot be opened is logged and stays silent.
  void ux_communication_init();

  // Never blocks. False when the payload is too long or the pipe is full; the frame is then lost.
  bool module_communication_ux_to_data(NAV_UX_DATA_TYPE type, ByteView payload);

  // False when the type has a handler already.
  bool register_handler(NAV_UX_DATA_TYPE type, TypedDecoder::Handler handler);

  // Reads once without blocking and calls the handlers. False when nothing was waiting.
  bool ux_communication_data_parser();

 private:
  std::mutex send_mutex_;
  UniqueFd to_nav_;
  UniqueFd from_nav_;
  TypedDecoder decoder_;
};

}  // namespace qz::ux
