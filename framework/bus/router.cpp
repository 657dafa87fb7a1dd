/*
 * Puts a process on the bus: create listens on the application's channel, binds to the name server
 * and then starts the registrar thread. From then on the thread in run answers requests through
 * route_message, while the registrar watches the connection to the name server and binds again
 * when it breaks. names_ passes from the creating thread to the registrar and is never used by
 * both at once.
 */
#include "framework/bus/router.h"

#include "framework/bus/bus.h"
#include "framework/bus/event_queue.h"
#include "framework/bus/shell.h"
#include "framework/log/log.h"
#include "framework/util/thread.h"

namespace qz {
namespace {

using namespace std::chrono_literals;

constexpr auto kNameServerStartTimeout = 10s;
constexpr auto kRetryInterval = 50ms;
constexpr auto kStopCheckInterval = 500ms;

}  // namespace

Reply route_message(ByteView request, std::uint64_t max_threads) {
  auto header = record_from<qz_platform_sal_message>(request);
  if (!header || header->data_size != request.size() - sizeof *header) {
    QZ_LOG_WARN("malformed bus message of %zu bytes dropped", request.size());
    return {};
  }
  // A pointer from the sender's address space means nothing here; the data travels right behind
  // the header.
  header->data = nullptr;
  const ByteView payload = request.subspan(sizeof *header);
  if (header->event_id == kShellEventId) return answer_shell_command(payload, max_threads);
  EventQueue::deliver(*header, payload);
  return {.status = true};
}

std::unique_ptr<Router> Router::create(AppId self, std::uint64_t max_threads) {
  const auto on_request = [max_threads](ChannelServer::ClientId, ByteView request) {
    return route_message(request, max_threads);
  };
  // Listening comes before registering, so the channel already exists when the name server learns
  // of the application.
  auto server = ChannelServer::listen(channel_path(self), {.on_request = on_request});
  if (!server) return nullptr;

  auto router = std::make_unique<Router>(self, std::move(*server));
  if (!router->register_first() || !connect_publisher(self)) {
    QZ_LOG_ERROR("cannot register with the name server");
    return nullptr;
  }
  // The reference stays valid when the unique_ptr is moved, because the Router itself does not
  // move. registrar_ is the last member, so it is destroyed first: its thread is stopped and
  // joined while names_ still exists.
  router->registrar_ = start_thread(
      "registrar", [&router = *router](std::stop_token stop) { router.stay_registered(stop); });
  return router;
}

// The event ids are taken once, so queues that are made later add nothing to the registration.
Router::Router(AppId self, ChannelServer server)
    : self_(self), event_ids_(EventQueue::subscribed_events()), server_(std::move(server)) {}

void Router::run(const std::stop_token& stop) {
  while (!stop.stop_requested()) server_.poll(kStopCheckInterval);
}

bool Router::register_first() {
  const auto deadline = std::chrono::steady_clock::now() + kNameServerStartTimeout;
  while (!names_.bind(self_, event_ids_)) {
    // The deadline is checked only after a failed attempt, so there is at least one attempt.
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(kRetryInterval);
  }
  return true;
}

void Router::stay_registered(const std::stop_token& stop) {
  while (!stop.stop_requested()) {
    if (names_.stays_connected(kStopCheckInterval)) continue;
    QZ_LOG_WARN("the name server has gone");
    while (!names_.bind(self_, event_ids_)) {
      if (!sleep_unless_stopped(stop, kRetryInterval)) return;
    }
    QZ_LOG_INFO("registered with the name server again");
  }
}

}  // namespace qz
