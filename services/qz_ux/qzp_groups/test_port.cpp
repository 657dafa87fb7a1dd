#include "services/qz_ux/qzp_groups/test_port.h"

#include <string_view>

#include "framework/log/log.h"
#include "messages/tilt.h"

namespace qz::ux::qzp {
namespace {

constexpr std::size_t kShortestCommand = 5, kLongestCommand = 20;

enum class Payload { kWord0, kWord1, kWord2, kWord3, kByte0, kByte1, kTiltOn, kTiltOff };

struct Command {
  std::string_view number;
  NAV_UX_DATA_TYPE type;
  Payload payload;
};

// In the order in which they are looked for; the first found wins.
constexpr Command kCommands[] = {
    {"10001", NAV_UX_CMD_CALIB_MODE, Payload::kWord1},
    {"10002", NAV_UX_CMD_CALIB_MODE, Payload::kWord2},
    {"10003", NAV_UX_CMD_CALIB_MODE, Payload::kWord3},
    {"10000", NAV_UX_CMD_CALIB_MODE, Payload::kWord0},
    {"10010", NAV_UX_CMD_SAVE_IMU_MODE, Payload::kByte0},
    {"10011", NAV_UX_CMD_SAVE_IMU_MODE, Payload::kByte1},
    {"10021", NAV_UX_CMD_TILT_PARAM, Payload::kTiltOn},
    {"10020", NAV_UX_CMD_TILT_PARAM, Payload::kTiltOff},
    {"10030", NAV_UX_CMD_RAW_IMU_OUTPUT, Payload::kByte0},
    {"10031", NAV_UX_CMD_RAW_IMU_OUTPUT, Payload::kByte1},
    {"10041", NAV_UX_CMD_SAVE_IMU_LOG, Payload::kByte1},
    {"10040", NAV_UX_CMD_SAVE_IMU_LOG, Payload::kByte0},
};

void send(Device& device, const Command& command) {
  const auto word = [&](std::uint32_t value) { device.to_nav(command.type, record_bytes(value)); };
  const auto byte = [&](std::uint8_t value) { device.to_nav(command.type, record_bytes(value)); };
  switch (command.payload) {
    case Payload::kWord0:
      return word(0);
    case Payload::kWord1:
      return word(1);
    case Payload::kWord2:
      return word(2);
    case Payload::kWord3:
      return word(3);
    case Payload::kByte0:
      return byte(0);
    case Payload::kByte1:
      return byte(1);
    case Payload::kTiltOn: {
      const TILT_MEASURE_PARAM_STRUCT tilt{
          .data_divider = 20, .antena_height = 2.0, .enable = 1, .tilt_mode = 0, .gnsstype = 1};
      return device.to_nav(command.type, record_bytes(tilt));
    }
    case Payload::kTiltOff:
      return device.to_nav(command.type, record_bytes(TILT_MEASURE_PARAM_STRUCT{}));
  }
}

}  // namespace

bool decode_cmd(Device& device, ByteView bytes) {
  const std::string_view text = chars_of(bytes);
  if (text.size() < kShortestCommand || text.size() > kLongestCommand) {
    QZ_LOG_INFO("cmd port cmd len=%zu err", text.size());
    return false;
  }
  QZ_LOG_INFO("net port cmd len=%zu cmd=%.*s", text.size(), static_cast<int>(text.size()),
              text.data());
  for (const Command& command : kCommands) {
    if (text.find(command.number) == std::string_view::npos) continue;
    send(device, command);
    break;
  }
  return true;
}

}  // namespace qz::ux::qzp
