#pragma once

#include <optional>
#include <span>
#include <string>

#include "framework/bus/channel.h"
#include "framework/bus/name_service.h"

namespace qz {

// A connection to the name server, made again when it has broken. No request waits longer than a
// few seconds. Belongs to one thread at a time.
class NameProxy {
 public:
  // Registers the application with its subscriptions, for as long as the connection lasts.
  bool bind(int app_id, std::span<const std::int32_t> event_ids);

  // Returns false as soon as the connection is gone, else true after the time-out.
  bool stays_connected(std::chrono::milliseconds timeout);

  bool connect();

  // The reply's data; nothing when the name server is away or refuses.
  std::optional<Bytes> ask(NameRequest kind, int app_id, ByteView arguments = {});

 private:
  Channel channel_;
};

// False (logged) when there is no name server.
bool qz_platform_sal_ns_init_proxy(NameProxy& proxy);

std::optional<int> qz_platform_sal_ns_get_last_app_id(NameProxy& proxy);
std::optional<AppData> qz_platform_sal_ns_get_app_data(NameProxy& proxy, int app_id);

// Where a service's channel is. It holds nothing open, so there is nothing to release.
struct Connection {
  std::string path;
};

// Nothing (logged) when the name server does not know the channel.
std::optional<Connection> qz_platform_sal_connect(NameProxy& proxy, int app_id, int port = 0);

// One request on a socket of its own. Nothing (logged) when no reply comes.
std::optional<Reply> qz_platform_sal_sync_send_vs(const Connection& connection,
                                                  std::initializer_list<ByteView> pieces);

}  // namespace qz
