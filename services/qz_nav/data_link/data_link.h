#pragma once

#include <mutex>

#include "framework/protocol/typed_frame.h"
#include "framework/util/unique_fd.h"
#include "messages/nav_ux_link.h"

namespace qz::nav {

// This end of the pair of pipes to qz_ux. Any thread may send; one registers and receives.
class DataLink {
 public:
  // Before any other call. A pipe that cannot be opened is logged and stays silent.
  void data_communication_init();

  // A frame that the pipe has no room for is lost whole.
  void module_communication_data_to_ux(NAV_UX_DATA_TYPE type, ByteView payload);

  void dataProcess_data_parser_register(NAV_UX_DATA_TYPE type, TypedDecoder::Handler handler);

  // One read, which never waits, and the handlers of the frames that it completes.
  void data_communication_data_parser();

 private:
  UniqueFd from_ux_;
  TypedDecoder decoder_;

  std::mutex write_mutex_;
  UniqueFd to_ux_;
  Bytes frame_;
};

}  // namespace qz::nav
