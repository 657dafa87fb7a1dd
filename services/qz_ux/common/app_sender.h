#pragma once

#include "framework/util/bytes.h"
#include "framework/util/result.h"
#include "messages/app_link_codec.h"

namespace qz::ux {

// A way to the app. Any thread may send; without a client the result is kErrNoHandle.
class AppSender {
 public:
  virtual ~AppSender() = default;

  template <AppMessage Message>
  Result send(const Message& message) {
    return send_payload(Message::kSpec.id, pack_payload(message));
  }

 private:
  virtual Result send_payload(std::uint32_t message_id, ByteView payload) = 0;
};

}  // namespace qz::ux
