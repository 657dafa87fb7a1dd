#include "services/qz_ux/qzp_groups/groups.h"

#include "framework/log/log.h"

namespace qz::ux::qzp {

void Device::answer(const qz_cmd_one& answer, int io, std::size_t room) {
  const auto frames = qz_cmd_packet_by_transfer({&answer, 1}, 0, room);
  if (!frames) {
    QZ_LOG_ERROR("qz_cmd_packet_by_transfer error");
    return;
  }
  if (!send(*frames, io)) QZ_LOG_DEBUG("ui_qzp_getdata_fortransfor io %d error", io);
}

void Groups::gnss_config_init() {
  gnss_.gnss_config_init_angle_mask();
  subscriptions_.gnss_config_init_freq();
}

void Groups::install(Dispatcher& dispatcher) {
  using namespace std::placeholders;
  const auto on = [&](std::uint16_t group, auto function) { dispatcher.add(group, function); };
  on(2, [this](ByteView c, const Request& r) { return com_.qz_cmd_one_com_set_parse(c, r); });
  on(3, [this](ByteView c, const Request& r) { return com_.qz_cmd_one_com_get_parse(c, r); });
  on(kSystemSetGroup,
     [this](ByteView c, const Request& r) { return system_.qz_cmd_one_system_set_parse(c, r); });
  on(kSystemGetGroup,
     [this](ByteView c, const Request& r) { return system_.qz_cmd_one_system_get_parse(c, r); });
  on(kGnssSetGroup,
     [this](ByteView c, const Request& r) { return gnss_.qz_cmd_one_gnss_set_parse(c, r); });
  on(kGnssGetGroup,
     [this](ByteView c, const Request& r) { return gnss_.qz_cmd_one_gnss_get_parse(c, r); });
  on(19, [this](ByteView c, const Request& r) {
    return qz_cmd_one_systemstatus_get_parse(device_, c, r);
  });
  on(34, [this](ByteView c, const Request& r) { return qz_cmd_one_wifi_set_parse(device_, c, r); });
  on(35, [this](ByteView c, const Request& r) { return qz_cmd_one_wifi_get_parse(device_, c, r); });
  for (const std::uint16_t group : {38, 39, 42, 43, 46, 47}) on(group, qz_cmd_one_checked_parse);
  on(50,
     [this](ByteView c, const Request& r) { return qz_cmd_one_datalink_set_parse(device_, c, r); });
  on(51,
     [this](ByteView c, const Request& r) { return qz_cmd_one_datalink_get_parse(device_, c, r); });
  // The radio groups and 54, 55 are taken and passed over unanswered.
  for (const std::uint16_t group : {22, 23, 54, 55}) dispatcher.pass_over(group);
}

}  // namespace qz::ux::qzp
