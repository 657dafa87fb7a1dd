#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "framework/bus/channel.h"

namespace qz {

// The answering end of a channel, open to every user. It never blocks on a client: one that sends
// nonsense or leaves its replies unread is disconnected. Belongs to one thread.
class ChannelServer {
 public:
  using ClientId = std::uint64_t;

  struct Handlers {
    std::function<Reply(ClientId, ByteView request)> on_request;
    std::function<void(ClientId)> on_disconnect = [](ClientId) {};
  };

  // Takes over a socket file that an earlier process left. Nothing (logged) on failure, and when
  // a living process still serves the path.
  static std::optional<ChannelServer> listen(const std::string& path, Handlers handlers);

  // Waits for work, at most that long, and does it.
  void poll(std::chrono::milliseconds timeout);

 private:
  struct Client {
    ClientId id;
    UniqueFd socket;
    Bytes inbox;
  };

  ChannelServer(UniqueFd listener, Handlers handlers);

  // False when the client is to be disconnected.
  bool serve(Client& client);

  UniqueFd listener_;
  Handlers handlers_;
  std::vector<Client> clients_;
  ClientId next_id_ = 1;
};

}  // namespace qz
