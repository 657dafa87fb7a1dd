#include "services/qz_ux/qzp_groups/system_group.h"

#include <thread>

#include "framework/log/log.h"
#include "libs/gnss/core/types.h"
#include "services/qz_ux/qzp/blocks.h"
#include "services/qz_ux/qzp_groups/system_items.h"

namespace qz::ux::qzp {
namespace {

using namespace std::chrono_literals;

constexpr std::uint16_t kShutdown = 0x0303, kReboot = 0x0305;
constexpr std::uint16_t kPowerStatus = 0x0304, kHardware = 0x0306, kHardwareEx = 0x0314;
constexpr std::uint16_t kFirmware = 0x0307, kFirmwareProtocol = 0x0310, kReceiverMode = 0x0319;
constexpr std::uint16_t kFunctions = 0x031C, kUpdateReminder = 0x0322, kAntenna = 0x0323;
constexpr auto kRebootDelay = 500ms;
constexpr auto kTiltRestartPause = 200ms;
constexpr std::uint64_t kFunctionMask = 0x20caa18 | 0x8000000;
constexpr std::uint64_t kOnlyBeidouFunction = 0x4000000;
constexpr std::size_t kMaxNameLength = 19;

constexpr BlockRule kSetRules[] = {
    exactly(kShutdown, 0, "system shutdown"),
    exactly(kReboot, 0, "system reboot"),
    exactly(kTiltBlock, 14, "system tilt measure"),
    exactly(0x0308, 2, "system 0308"),
    exactly(0x0309, 3, "system 0309"),
    exactly(0x030A, 20, "system 030A"),
    exactly(0x0311, 2, "system setting response mode"),
    exactly(kReceiverMode, 6, "system receiver mode"),
    exactly(0x031A, 4, "system firmware update"),
    exactly(0x0320, 2, "system 0320"),
    at_least(0x0321, 0, "system 0321"),
};

// The get blocks, in the order of their answers, and those that have none.
constexpr std::uint16_t kAnswered[] = {kPowerStatus,      kHardware,      kHardwareEx, kFirmware,
                                       kFirmwareProtocol, kTiltBlock,     kFunctions,  kAntenna,
                                       kReceiverMode,     kUpdateReminder};
constexpr std::uint16_t kUnanswered[] = {0x030A, 0x030C, 0x030D, 0x030E, 0x0311, 0x031A};

const std::vector<BlockRule>& get_rules() {
  static const std::vector<BlockRule> rules = [] {
    std::vector<BlockRule> all;
    for (const std::uint16_t id : kAnswered) all.push_back(exactly(id, 0, "system get"));
    for (const std::uint16_t id : kUnanswered) all.push_back(exactly(id, 0, "system get"));
    return all;
  }();
  return rules;
}

std::int32_t tilt_divider(std::uint32_t rate) {
  switch (rate) {
    case gnss::DAT_FRQ_5HZ:
      return 20;
    case gnss::DAT_FRQ_2HZ:
      return 50;
    case gnss::DAT_FRQ_2S:
      return 200;
    case gnss::DAT_FRQ_5S:
      return 500;
    default:
      return 100;
  }
}

}  // namespace

std::optional<std::size_t> SystemGroup::qz_cmd_one_system_set_parse(ByteView command,
                                                                    const Request& request) {
  const auto blocks = walk_command(command, kSetRules);
  if (!blocks) return std::nullopt;
  const auto done = [&](std::uint16_t id) {
    device_.answer(result_answer(kSystemSetGroup, id), request.io);
  };
  if (blocks->has(kShutdown)) {
    device_.shutdown();
    QZ_LOG_INFO("0303 shutdown");
    done(kShutdown);
  }
  if (blocks->has(kReboot)) {
    (void)device_.reboot(kRebootDelay);
    QZ_LOG_INFO("0305 reboot");
    done(kReboot);
  }
  if (const Block* block = blocks->last(kTiltBlock)) {
    BigEndianReader in(block->data);
    TiltSetting setting;
    setting.control = in.read<std::uint8_t>();
    setting.rate = in.read<std::uint32_t>();
    setting.antenna_height = in.read<double>();
    setting.mode = in.read<std::uint8_t>();
    QZ_LOG_INFO("antenna set tilt cnotrol=%d frq=%u h=%.6lf mode=%d", setting.control, setting.rate,
                setting.antenna_height, setting.mode);
    set_system_tilt_measure_0318(setting);
    done(kTiltBlock);
  }
  return blocks->consumed;
}

void SystemGroup::set_system_tilt_measure_0318(const TiltSetting& setting) {
  tilt_ = setting;
  QZ_LOG_INFO("set antenna 0318 control=%d dat_frq=%u height=%.6lf mode=%d", setting.control,
              setting.rate, setting.antenna_height, setting.mode);
  if (setting.control == 0) {
    last_tilt_measure_control_ = false;
    stop_tilt_measure();
    return;
  }
  if (setting.mode != last_tilt_measure_mode_ && last_tilt_measure_control_) {
    stop_tilt_measure();
    std::this_thread::sleep_for(kTiltRestartPause);
  }
  start_tilt_measure(setting.rate, setting.mode, setting.antenna_height);
  last_tilt_measure_mode_ = setting.mode;
  last_tilt_measure_control_ = true;
}

void SystemGroup::start_tilt_measure(std::uint32_t rate, std::uint8_t mode, double antenna_height) {
  QZ_LOG_INFO("start tilt data_frq:%u,antenna_height:%lf,tilt_mode:%d", rate, antenna_height, mode);
  const TILT_MEASURE_PARAM_STRUCT parameters{.data_divider = tilt_divider(rate),
                                             .antena_height = antenna_height,
                                             .enable = 1,
                                             .tilt_mode = mode,
                                             .gnsstype = 1};
  device_.to_nav(NAV_UX_CMD_TILT_PARAM, record_bytes(parameters));
}

void SystemGroup::stop_tilt_measure() {
  QZ_LOG_INFO("stop tilt measure");
  device_.to_nav(NAV_UX_CMD_TILT_PARAM, record_bytes(TILT_MEASURE_PARAM_STRUCT{}));
}

std::optional<std::size_t> SystemGroup::qz_cmd_one_system_get_parse(ByteView command,
                                                                    const Request& request) {
  const auto blocks = walk_command(command, get_rules());
  if (!blocks) return std::nullopt;
  const DeviceFacts facts = device_.facts();
  for (const std::uint16_t id : kAnswered) {
    if (!blocks->has(id)) continue;
    QZ_LOG_DEBUG("answer uCmdId=0x[%04X]", id);
    auto data = get_item(id, facts);
    if (!data) continue;
    device_.answer(
        qz_cmd_one{.serial = request.serial, .group = kSystemGetGroup}.add(id, std::move(*data)),
        request.io);
  }
  return blocks->consumed;
}

std::optional<Bytes> SystemGroup::get_item(std::uint16_t id, const DeviceFacts& facts) const {
  Bytes data;
  BigEndianWriter out(data);
  switch (id) {
    case kPowerStatus:
      return power_status_0304(facts);
    case kHardware:
      return hardware_info_0306_0314(facts, false);
    case kHardwareEx:
      return hardware_info_0306_0314(facts, true);
    case kFirmware:
      return firmware_version_0307(facts);
    case kFirmwareProtocol:
      return firmware_protocol_version_0310(facts);
    case kTiltBlock:
      out.write<std::uint8_t>(tilt_.control)
          .write<std::uint32_t>(tilt_.rate)
          .write<double>(tilt_.antenna_height)
          .write<std::uint8_t>(tilt_.mode)
          .zeros(3);
      return data;
    case kFunctions:
      out.write<std::uint8_t>(1).write<std::uint8_t>(1).write<std::uint64_t>(
          kFunctionMask | (facts.only_beidou ? kOnlyBeidouFunction : 0));
      return data;
    case kAntenna: {
      const std::string_view name = std::string_view(facts.name).substr(0, kMaxNameLength);
      out.write<std::uint8_t>(name.size()).bytes(bytes_of(name));
      out.write<double>(0.124).write<double>(0.134).write<double>(0).write<std::uint32_t>(0);
      return data;
    }
    case kReceiverMode:
      out.write<std::uint16_t>(1).write<std::uint32_t>(0);
      return data;
    case kUpdateReminder:
      return Bytes(20, 0);
    default:
      return std::nullopt;
  }
}

qz_cmd_one SystemGroup::tilt_result_0318(const TILT_REPLY_STRUCT& reply) {
  Bytes data;
  BigEndianWriter out(data);
  out.write<std::uint8_t>(1)
      .write<double>(reply.gpstime)
      .write<std::uint32_t>(static_cast<std::uint32_t>(reply.week))
      .write<std::uint32_t>(reply.tiltmeasure);
  for (const double value :
       {reply.var_e, reply.var_n, reply.var_u, reply.var_tilt, reply.var_dircect, reply.lat_ant,
        reply.lon_ant, reply.alt_ant, reply.pitch, reply.roll, reply.heading}) {
    out.write<double>(value);
  }
  out.write<std::uint32_t>(0);
  return qz_cmd_one{.serial = 0, .group = kSystemSendGroup}.add(kTiltBlock, std::move(data));
}

}  // namespace qz::ux::qzp
