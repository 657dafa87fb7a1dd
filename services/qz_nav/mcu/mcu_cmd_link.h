#pragma once

#include "framework/link/mcc.h"
#include "framework/util/ring_buf.h"
#include "services/qz_nav/mcu/mcu_protocol.h"

namespace qz::nav {

// The command link on /dev/ttyS4. What a message sets off may be slow (a file, another program),
// and the thread that receives it also receives the IMU. So messages only queue up here, and the
// owner fetches them. The owner serialises its calls.
class McuCmdLink {
 public:
  struct Message {
    ByteView payload() const { return ByteView(bytes).first(size); }

    MCU_LINK_CMD command{};
    std::size_t size = 0;
    std::array<std::uint8_t, kBspMaxPayloadBytes> bytes{};
  };

  ~McuCmdLink() { mcc_link_deinit(link_); }

  Result mcu_cmd_link_init(const MccInstance& instance);
  bool is_open() const { return link_ != nullptr; }

  Result send(MCU_LINK_CMD command, ByteView payload = {}) const;

  // The oldest message; it is at least as long as its command demands.
  std::optional<Message> receive();

 private:
  using Inbox = ring_buf_cell<Message>;
  static constexpr std::size_t kInboxMessages = 256;

  // Shared with the handlers, one of which may still be running when the link is released.
  const std::shared_ptr<Inbox> inbox_ = std::make_shared<Inbox>(kInboxMessages);
  MccLink link_;
};

}  // namespace qz::nav
