#include "framework/log/log.h"
#include "services/qz_ux/qzp/blocks.h"
#include "services/qz_ux/qzp_groups/groups.h"

namespace qz::ux::qzp {
namespace {

constexpr std::uint16_t kWifiSetGroup = 34, kWifiGetGroup = 35;
constexpr std::uint16_t kApParam = 0x0A03, kConfig = 0x0A04, kPowerOff = 0x0A05;
constexpr std::uint16_t kConfigOnce = 0x0A06, kPowerOn = 0x0A07, kMode = 0x0A08;
constexpr std::uint16_t kShare = 0x0A09, kAutoShare = 0x0A0A, kScan = 0x0A0B;
constexpr std::uint16_t kUnanswered = 0x0A0D, kCalibration = 0x0A0F;
constexpr std::size_t kTextField = 20;
constexpr std::uint32_t kMaxCalibrationPart = 64;

// Two counted parts, then 6 bytes. A count above the largest part is taken as 0.
bool fits_calibration(ByteView data) {
  BigEndianReader in(data);
  for (int part = 0; part < 2; ++part) {
    const std::uint32_t count = in.read<std::uint32_t>();
    in.skip(count > kMaxCalibrationPart ? 0 : count);
  }
  in.skip(6);
  return in.ok();
}

constexpr BlockRule kSetRules[] = {
    exactly(kApParam, 42, "wifi para ap"),
    exactly(kConfig, 2, "wifi config"),
    exactly(kPowerOff, 0, "wifi power off"),
    exactly(kConfigOnce, 0, "wifi config"),
    exactly(kPowerOn, 1, "wifi power on"),
    exactly(kShare, 1, "wifi share"),
    exactly(kAutoShare, 1, "wifi auto share"),
    at_least(kScan, 0, "wifi scan"),
    at_least(kCalibration, 14, "wifi cal param", fits_calibration),
};

struct Command {
  std::uint16_t id;
  const char* log_name;
};
constexpr Command kSetOrder[] = {
    {kApParam, "set wifi ap param"},     {kConfig, "set wifi config"},
    {kConfigOnce, "set wifi config"},    {kPowerOff, "set power off wifi"},
    {kPowerOn, "set wifi power on"},     {kShare, "set share wifi"},
    {kAutoShare, "set auto share wifi"}, {kScan, "set scan wifi"},
    {kCalibration, "set cal param"},
};

constexpr std::uint16_t kGetOrder[] = {kApParam, kConfig, kPowerOn, kMode, kShare, kAutoShare};

const std::vector<BlockRule>& get_rules() {
  static const std::vector<BlockRule> rules = [] {
    std::vector<BlockRule> all;
    for (const std::uint16_t id : kGetOrder) all.push_back(exactly(id, 0, "wifi get"));
    all.push_back(exactly(kUnanswered, 0, "wifi get"));
    return all;
  }();
  return rules;
}

Bytes get_item(std::uint16_t id, const WifiPlaceholder& placeholder) {
  Bytes data;
  BigEndianWriter out(data);
  switch (id) {
    case kApParam:
      out.text(placeholder.ssid, kTextField).write<std::uint16_t>(1);
      out.text(placeholder.password, kTextField);
      break;
    case kConfig:
      out.write<std::uint16_t>(1);
      break;
    case kPowerOn:
      out.write<std::uint8_t>(1);
      break;
    case kMode:
      out.write<std::uint16_t>(2);
      break;
    case kShare:
      out.write<std::uint8_t>(0);
      break;
    case kAutoShare:
      out.write<std::uint8_t>(1);
      break;
    default:
      break;
  }
  return data;
}

}  // namespace

std::optional<std::size_t> qz_cmd_one_wifi_set_parse(Device& device, ByteView command,
                                                     const Request& request) {
  const auto blocks = walk_command(command, kSetRules);
  if (!blocks) return std::nullopt;
  for (const Block& block : blocks->blocks) {
    QZ_LOG_DEBUG("set wifi all uComSn=0x%04X uCmdId=0x%04X", request.serial, block.id);
  }
  for (const Command& command_row : kSetOrder) {
    if (!blocks->has(command_row.id)) continue;
    QZ_LOG_INFO("%s", command_row.log_name);
    device.answer(result_answer(kWifiSetGroup, command_row.id), request.io);
  }
  return blocks->consumed;
}

std::optional<std::size_t> qz_cmd_one_wifi_get_parse(Device& device, ByteView command,
                                                     const Request& request) {
  const auto blocks = walk_command(command, get_rules());
  if (!blocks) return std::nullopt;
  const WifiPlaceholder placeholder = device.wifi_placeholder();
  for (const std::uint16_t id : kGetOrder) {
    if (!blocks->has(id)) continue;
    device.answer(
        qz_cmd_one{.serial = id, .group = kWifiGetGroup}.add(id, get_item(id, placeholder)),
        request.io);
  }
  return blocks->consumed;
}

}  // namespace qz::ux::qzp
