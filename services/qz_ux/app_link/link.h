#pragma once

// What the TCP and the Bluetooth side of the app link share (docs/app_link.md).

#include <functional>
#include <vector>

#include "framework/link/mcc.h"
#include "framework/log/log.h"
#include "framework/util/guarded.h"
#include "messages/app_link.h"
#include "services/qz_ux/common/app_sender.h"

namespace qz::ux {

struct pad_srv_link_cmd {
  std::uint32_t id;
  MccHandler handler;
};
using CommandTable = std::vector<pad_srv_link_cmd>;

// A row that hands the decoded message to a member function.
template <typename Owner, AppMessage Message>
pad_srv_link_cmd on_message(Owner* owner, void (Owner::*handler)(Message)) {
  return {Message::kSpec.id, [=](const MccLink&, ByteView payload) {
            (owner->*handler)(decode_payload<Message>(payload));
          }};
}

// The same for a message that serves as request and as answer. An answer is logged under that name
// and dropped.
template <typename Owner, AppMessage Message>
pad_srv_link_cmd on_request(Owner* owner, void (Owner::*handler)(Message), const char* name) {
  return {Message::kSpec.id, [=](const MccLink&, ByteView payload) {
            const auto request = decode_payload<Message>(payload);
            if (request.ackFlag == 0) return (owner->*handler)(request);
            QZ_LOG_ERROR("%s ackFlag error!", name);
          }};
}

// The result byte of an answer.
constexpr std::uint8_t failed_unless(bool success) { return success ? 0 : 1; }

// Fills in what every heartbeat of the device carries.
slam_heart_beat from_device(slam_heart_beat heartbeat);

// A started link on the socket; empty (logged) on failure. `on_closed` is not called for a link
// that we release ourselves.
MccLink open_link(const MccInstance& instance, UniqueFd socket, const CommandTable& commands,
                  std::function<void(const MccLink&)> on_closed);

// Adds the rows, or replaces the handlers of their ids.
[[nodiscard]] bool register_commands(const MccLink& link, const CommandTable& commands);

// A role that one connection after another takes. Sending goes to whichever has it. Thread-safe.
class LinkRole : public AppSender {
 public:
  MccLink link() const { return link_.get(); }
  bool active() const { return link() != nullptr; }

  // Returns the link that had the role, which stays open.
  MccLink assign(MccLink link) { return link_.exchange(std::move(link)); }

 private:
  Result send_payload(std::uint32_t message_id, ByteView payload) override {
    return mcc_link_send(link(), message_id, payload);
  }

  Guarded<MccLink> link_;
};

// Sends what nobody has asked for. True when it went out; having no client is not worth a log line.
template <AppMessage Message>
bool push(AppSender& app, const Message& message, const char* name) {
  const Result result = app.send(message);
  if (result != kOk && result != kErrNoHandle) QZ_LOG_ERROR("%s send failed!", name);
  return result == kOk;
}

}  // namespace qz::ux
