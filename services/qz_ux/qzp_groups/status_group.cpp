#include "framework/log/log.h"
#include "services/qz_ux/qzp/blocks.h"
#include "services/qz_ux/qzp_groups/groups.h"
#include "services/qz_ux/qzp_groups/system_items.h"

namespace qz::ux::qzp {
namespace {

constexpr std::uint16_t kStatusGroup = 19;
constexpr std::uint16_t kDeviceInfo = 0x0801;

constexpr BlockRule kRules[] = {at_least(kDeviceInfo, 4, "systemstatus device info")};

// The items of other groups that the device information gathers, in their order.
Bytes device_info_0801(const DeviceFacts& facts) {
  const Item parts[] = {{0x0304, power_status_0304(facts)},
                        {0x0314, hardware_info_0306_0314(facts, true)},
                        {0x0310, firmware_protocol_version_0310(facts)},
                        {0x1505, datalink_work_mode_1505()}};
  Bytes data;
  BigEndianWriter(data).write<std::uint16_t>(std::size(parts));
  for (const Item& part : parts) write_block(data, part.id, part.data);
  return data;
}

}  // namespace

std::optional<std::size_t> qz_cmd_one_systemstatus_get_parse(Device& device, ByteView command,
                                                             const Request& request) {
  const auto blocks = walk_command(command, kRules);
  if (!blocks) return std::nullopt;
  if (blocks->has(kDeviceInfo)) {
    device.answer(qz_cmd_one{.serial = request.serial, .group = kStatusGroup}.add(
                      kDeviceInfo, device_info_0801(device.facts())),
                  request.io);
  }
  return blocks->consumed;
}

}  // namespace qz::ux::qzp
