// The name server of the message bus.

#include <cstdlib>

#include "framework/bus/router.h"
#include "framework/bus/shell.h"
#include "framework/log/log.h"
#include "services/qz_sys/name_server.h"

int main() {
  using namespace qz;
  qz_platform_log_init("qz_sys");

  auto table = SubscriptionTable::open_for_writing();
  if (!table) {
    QZ_LOG_FATAL("cannot create the subscription table");
    return EXIT_FAILURE;
  }
  NameServer names(std::move(*table));

  // Its channel serves the name requests, and the console's commands like any other service's.
  // Those begin with a message header, which has the shell event's id where a name request can
  // only have a positive one.
  const auto on_request = [&](ChannelServer::ClientId client, ByteView request) {
    const auto header = record_from<qz_platform_sal_message>(request);
    if (header && header->event_id == kShellEventId) return route_message(request, 1);
    return names.answer(client, request);
  };
  auto server =
      ChannelServer::listen(channel_path(QZ_SYS_ID),
                            {.on_request = on_request,
                             .on_disconnect = std::bind_front(&NameServer::disconnected, &names)});
  if (!server) return EXIT_FAILURE;
  for (;;) server->poll(std::chrono::hours(1));
}
