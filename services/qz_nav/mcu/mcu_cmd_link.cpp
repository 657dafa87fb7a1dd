/*
 * Opens the serial command link, registers a handler for each entry of the command table and sends
 * requests without waiting. The handlers copy incoming payloads into the inbox, which the owner
 * empties through receive(). Initialisation has to succeed before send() can work.
 */
#include "services/qz_nav/mcu/mcu_cmd_link.h"

#include "framework/log/log.h"

namespace qz::nav {

Result McuCmdLink::mcu_cmd_link_init(const MccInstance& instance) {
  const MccLink link = mcc_link_init(
      instance,
      {.protoType = MccProtocol::kCommonLib, .node = "/dev/ttyS4", .uart = {.baud = 115200}});
  if (!link) {
    QZ_LOG_ERROR("mcu cmd link init error!");
    return kErrFailed;
  }
  for (const MCU_LINK_CMD_ITEM& item : mcu_link_commands()) {
    // An answer carries the id of its request plus the answer bit. Log, RMC and time difference
    // messages come under their plain id.
    const bool is_answer = item.reply != MCU_LINK_CMD_ITEM::Reply::kUnsolicited;
    const auto id = static_cast<std::uint32_t>(item.command) | (is_answer ? kBspAnswerBit : 0);
    // The reference to the item stays valid because the table is static.
    mcc_link_cmd_register(link, id, [&item, inbox = inbox_](const MccLink&, ByteView payload) {
      // Later code reads fixed offsets without checking the length again, so short payloads must
      // stop here.
      if (payload.size() < item.min_bytes) return;
      Message message{.command = item.command, .size = payload.size()};
      std::ranges::copy(payload, message.bytes.begin());
      if (inbox->add(message) != kOk) QZ_LOG_ERROR("mcu cmd link %s dropped!", item.name);
    });
  }
  if (mcc_link_start(link) != kOk) {
    QZ_LOG_ERROR("mcu cmd link start error! linkIndex=%u", mcc_link_index(link));
    mcc_link_deinit(link);
    return kErrFailed;
  }
  // Set only after a successful start, so is_open() stays false after a failure and the owner can
  // try again.
  link_ = link;
  QZ_LOG_INFO("mcu cmd linkIndex=%u", mcc_link_index(link));
  return kOk;
}

Result McuCmdLink::send(MCU_LINK_CMD command, ByteView payload) const {
  if (!link_) {
    QZ_LOG_ERROR("mcu cmd link NULL!");
    return kErrNoHandle;
  }
  const char* name = describe(command).name;
  if (mcc_link_send(link_, {.command = static_cast<std::uint32_t>(command)}, payload) != kOk) {
    QZ_LOG_ERROR("mcu cmd link send %s error! linkIndex=%u", name, mcc_link_index(link_));
    return kErrFailed;
  }
  QZ_LOG_INFO("mcu cmd link %s send success", name);
  return kOk;
}

std::optional<McuCmdLink::Message> McuCmdLink::receive() {
  auto message = inbox_->get();
  if (message) inbox_->remove();
  return message;
}

}  // namespace qz::nav
