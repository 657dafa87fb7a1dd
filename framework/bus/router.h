#pragma once

#include <memory>
#include <stop_token>
#include <thread>

#include "framework/bus/channel_server.h"
#include "framework/bus/name_client.h"

namespace qz {

// Answers one request on a service's channel: an event goes to the queues of this process, a shell
// command is carried out.
Reply route_message(ByteView request, std::uint64_t max_threads);

// A process's place on the bus: its channel and its registration, which is renewed whenever the
// name server comes back. There is one per process.
class Router {
 public:
  // Subscribes to what the existing EventQueues want. Null (logged) when the application already
  // runs, or when no name server appears within some seconds.
  static std::unique_ptr<Router> create(AppId self, std::uint64_t max_threads);

  // Routes on the calling thread until the stop request.
  void run(const std::stop_token& stop = {});

  Router(AppId self, ChannelServer server);

 private:
  bool register_first();
  void stay_registered(const std::stop_token& stop);

  const AppId self_;
  const std::vector<std::int32_t> event_ids_;
  ChannelServer server_;
  NameProxy names_;
  std::jthread registrar_;
};

}  // namespace qz
