#include "services/qz_ux/app_link/link.h"

#include "framework/protocol/mavlink_dialect.h"

namespace qz::ux {
namespace {

constexpr MavlinkIdentity kDeviceIdentity{.system_id = 1, .component_id = 1};
constexpr std::uint8_t kProtocolVersion = 2;

}  // namespace

slam_heart_beat from_device(slam_heart_beat heartbeat) {
  heartbeat.protocolVersion = kProtocolVersion;
  heartbeat.reserved = 1;
  return heartbeat;
}

bool register_commands(const MccLink& link, const CommandTable& commands) {
  return std::ranges::all_of(commands, [&](const pad_srv_link_cmd& row) {
    if (mcc_link_cmd_register(link, row.id, row.handler) == kOk) return true;
    QZ_LOG_ERROR("pad server link cmd register failed! cmd=%u", row.id);
    return false;
  });
}

MccLink open_link(const MccInstance& instance, UniqueFd socket, const CommandTable& commands,
                  std::function<void(const MccLink&)> on_closed) {
  const MccLink link = mcc_link_init(instance, {.protoType = MccProtocol::kMavlink,
                                                .dialect = mavlink_message_crcs,
                                                .socket = std::move(socket)});
  if (!link) {
    QZ_LOG_ERROR("pad link init error!");
    return nullptr;
  }
  const auto on_event = [on_closed](const MccLink& self, MccEvent event, ByteView) {
    if (event == MccEvent::kClosed) on_closed(self);
  };
  if (mcc_link_config(link, kDeviceIdentity) == kOk && register_commands(link, commands) &&
      mcc_link_register_event_callback(link, on_event) == kOk && mcc_link_start(link) == kOk) {
    return link;
  }
  QZ_LOG_ERROR("pad link start error! linkIndex=%u", mcc_link_index(link));
  mcc_link_deinit(link);
  return nullptr;
}

}  // namespace qz::ux
