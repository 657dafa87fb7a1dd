#pragma once

#include <array>
#include <optional>

#include "framework/bus/channel_server.h"
#include "framework/bus/name_service.h"

namespace qz {

// Knows which applications run and keeps their subscriptions. An application is bound for as long
// as the connection on which it registered stays open.
class NameServer {
 public:
  explicit NameServer(SubscriptionTable table) : table_(std::move(table)) {}

  Reply answer(ChannelServer::ClientId client, ByteView request);
  void disconnected(ChannelServer::ClientId client);

 private:
  bool bind(ChannelServer::ClientId client, int app_id, LittleEndianReader& event_ids);
  bool is_running(int app_id) const { return app_id == QZ_SYS_ID || owners_[app_id]; }

  SubscriptionTable table_;
  std::array<std::optional<ChannelServer::ClientId>, kMaxApps> owners_;
};

}  // namespace qz
