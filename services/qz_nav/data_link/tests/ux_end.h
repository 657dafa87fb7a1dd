#pragma once

#include <string>
#include <vector>

#include "services/qz_nav/data_link/data_link.h"
#include "tests/support/pipes.h"

namespace qz::nav {

// The data link with what qz_ux has at its other end.
class UxEnd {
 public:
  UxEnd() {
    link.data_communication_init();
    for (int type = NAV_UX_DATA_GGA; type <= NAV_UX_DATA_TILT_REPLY; ++type) {
      custom_proto__register_handler(decoder_, type, [this](std::uint16_t got, ByteView payload) {
        received_[got].emplace_back(chars_of(payload));
      });
    }
  }

  // Has the link handle the command.
  void send(NAV_UX_DATA_TYPE type, ByteView payload) {
    Bytes frame;
    if (custom_proto__encode_data(type, payload, frame)) FIFO_Write(to_nav_, frame);
    link.data_communication_data_parser();
  }

  // The payloads of that type since the last call.
  std::vector<std::string> take(NAV_UX_DATA_TYPE type) {
    custom_proto__decode_data(decoder_, bytes_of(test::drain_pipe(kDataToUxPipe)));
    return std::exchange(received_[type], {});
  }

  DataLink link;

 private:
  const UniqueFd to_nav_ = FIFO_Open(kUxToDataPipe, PipeMode::kNonBlocking);
  TypedDecoder decoder_;
  std::map<int, std::vector<std::string>> received_;
};

}  // namespace qz::nav
