/*
 * Answers name requests and keeps the subscription table in step with the connections that
 * registered. A request starts with a kind and an application id, and the rest depends on the
 * kind. Binding sets an id's owner and its events together; losing the connection clears both.
 */
#include "services/qz_sys/name_server.h"

#include "framework/log/log.h"
#include "framework/util/text.h"

namespace qz {
namespace {

Reply reply_with(ByteView data) { return {.status = true, .data = {data.begin(), data.end()}}; }

}  // namespace

Reply NameServer::answer(ChannelServer::ClientId client, ByteView request) {
  LittleEndianReader reader(request);
  const auto kind = reader.read<NameRequest>();
  const auto app_id = reader.read<std::int32_t>();
  // Every use of app_id as an index below relies on this range check.
  if (!reader.ok() || app_id < 0 || app_id >= kMaxApps) return {};

  switch (kind) {
    case NameRequest::kBind:
      return {.status = bind(client, app_id, reader)};
    case NameRequest::kResolve: {
      const auto port = reader.read<std::int32_t>();
      if (!reader.ok() || port != 0 || !is_running(app_id)) return {};
      return reply_with(bytes_of(channel_path(app_id)));
    }
    case NameRequest::kLastAppId:
      return reply_with(record_bytes(QZ_UPLOAD_ID));
    case NameRequest::kAppData: {
      AppData data{.app_id = static_cast<std::uint16_t>(app_id), .running = is_running(app_id)};
      if (app_id < std::ssize(App_Names)) set_text(data.name, App_Names[app_id]);
      return reply_with(record_bytes(data));
    }
  }
  return {};
}

bool NameServer::bind(ChannelServer::ClientId client, int app_id, LittleEndianReader& event_ids) {
  // A free id counts as the caller's own, so a client may take it or bind again with new events,
  // but never take over another's.
  if (app_id <= QZ_SYS_ID || owners_[app_id].value_or(client) != client) return false;

  std::bitset<kMaxEventId + 1> events;
  while (!event_ids.rest().empty()) {
    const auto event_id = event_ids.read<std::int32_t>();
    // The list is read to its end before anything is stored, so a bad id leaves the former binding
    // intact.
    if (!is_event_id(event_id)) return false;
    events.set(event_id);
  }
  table_.assign(app_id, events);
  owners_[app_id] = client;
  QZ_LOG_INFO("application %d bound with %zu events", app_id, events.count());
  return true;
}

void NameServer::disconnected(ChannelServer::ClientId client) {
  for (int app_id = 0; app_id < kMaxApps; ++app_id) {
    // No early exit, as one connection may have bound several ids.
    if (owners_[app_id] != client) continue;
    owners_[app_id].reset();
    table_.assign(app_id, {});
    QZ_LOG_INFO("application %d has gone", app_id);
  }
}

}  // namespace qz
