/*
 * Queries the name server and sends requests to the paths it resolves. NameProxy keeps one channel
 * to the server, and ask() connects it again when needed; the lookups are thin layers over ask().
 * qz_platform_sal_sync_send_vs does without the proxy and opens a channel of its own for each
 * call.
 */
#include "framework/bus/name_client.h"

#include "framework/log/log.h"

namespace qz {
namespace {

constexpr std::chrono::seconds kRequestTimeout(3);

}  // namespace

bool NameProxy::connect() {
  // The check with no wait notices a server that has closed since the last call; only then is a
  // new channel opened.
  return stays_connected(std::chrono::milliseconds(0)) || channel_.open(channel_path(QZ_SYS_ID));
}

bool NameProxy::stays_connected(std::chrono::milliseconds timeout) {
  channel_.receive(timeout);  // the name server never speaks unasked, so only a close ends this
  return channel_.is_open();
}

std::optional<Bytes> NameProxy::ask(NameRequest kind, int app_id, ByteView arguments) {
  if (!connect()) return std::nullopt;
  auto reply =
      channel_.request({record_bytes(kind), record_bytes(app_id), arguments}, kRequestTimeout);
  // A refusal and a lost reply look the same to the caller, but only the lost reply closes the
  // channel.
  if (!reply || !reply->status) return std::nullopt;
  return std::move(reply->data);
}

bool NameProxy::bind(int app_id, std::span<const std::int32_t> event_ids) {
  Bytes arguments;
  for (const std::int32_t id : event_ids) LittleEndianWriter(arguments).write<std::int32_t>(id);
  // Closing after a refusal as well lets the open channel stand for an accepted binding.
  if (!ask(NameRequest::kBind, app_id, arguments)) channel_.close();
  return channel_.is_open();
}

bool qz_platform_sal_ns_init_proxy(NameProxy& proxy) {
  // The table is opened only to see that it exists and is released at once.
  if (SubscriptionTable::open_for_reading() && proxy.connect()) return true;
  QZ_LOG_ERROR("the name server is not running");
  return false;
}

std::optional<int> qz_platform_sal_ns_get_last_app_id(NameProxy& proxy) {
  const auto data = proxy.ask(NameRequest::kLastAppId, SAL_NO_APP_ID);
  // A reply too short for the record also gives nothing.
  return data ? record_from<std::int32_t>(*data) : std::nullopt;
}

std::optional<AppData> qz_platform_sal_ns_get_app_data(NameProxy& proxy, int app_id) {
  const auto data = proxy.ask(NameRequest::kAppData, app_id);
  return data ? record_from<AppData>(*data) : std::nullopt;
}

std::optional<Connection> qz_platform_sal_connect(NameProxy& proxy, int app_id, int port) {
  if (app_id == SAL_NO_APP_ID || port < 0) qz_fatal_assert();
  if (const auto path = proxy.ask(NameRequest::kResolve, app_id, record_bytes(port))) {
    return Connection{std::string(chars_of(*path))};
  }
  QZ_LOG_ERROR("port %d of application %d is unknown", port, app_id);
  return std::nullopt;
}

std::optional<Reply> qz_platform_sal_sync_send_vs(const Connection& connection,
                                                  std::initializer_list<ByteView> pieces) {
  Channel channel;
  // The result needs no check: on a closed channel request() gives nothing, and the error below
  // covers both cases.
  channel.open(connection.path);
  auto reply = channel.request(pieces, kRequestTimeout);
  if (!reply) QZ_LOG_ERROR("no reply on %s", connection.path.c_str());
  return reply;
}

}  // namespace qz
