#include <algorithm>

#include "framework/log/log.h"
#include "framework/protocol/typed_frame.h"
#include "services/qz_ux/qzp/blocks.h"
#include "services/qz_ux/qzp_groups/groups.h"
#include "services/qz_ux/qzp_groups/system_items.h"

namespace qz::ux::qzp {
namespace {

constexpr std::uint16_t kMode = 0x1503, kCorrections = 0x1504, kWorkMode = 0x1505;
constexpr std::uint16_t kDatalinkGetGroup = 51;
constexpr std::size_t kMaxCorrectionBytes = 6144;
constexpr std::size_t kWorkModeHead = 40;

// A byte count, then that many bytes.
bool fits_corrections(ByteView data) {
  const std::size_t count = load_be<std::uint32_t>(data.data());
  return count <= data.size() - 4 && count <= kMaxCorrectionBytes;
}

bool fits_work_mode(ByteView data) {
  return kWorkModeHead + load_be<std::uint32_t>(&data[36]) <= data.size();
}

constexpr BlockRule kSetRules[] = {
    exactly(kMode, 2, "datalink mode"),
    at_least(kCorrections, 4, "datalink data", fits_corrections),
    at_least(kWorkMode, kWorkModeHead, "datalink work mode", fits_work_mode),
};
constexpr BlockRule kGetRules[] = {exactly(kMode, 0, "datalink mode"),
                                   exactly(kWorkMode, 0, "datalink work mode")};

}  // namespace

// Every correction block goes on in order, in frames that the pipe to qz_nav takes whole.
std::optional<std::size_t> qz_cmd_one_datalink_set_parse(Device& device, ByteView command,
                                                         const Request&) {
  const auto blocks = walk_command(command, kSetRules);
  if (!blocks) return std::nullopt;
  for (const Block& block : blocks->blocks) {
    if (block.id != kCorrections) continue;
    ByteView corrections = block.data.subspan(4, load_be<std::uint32_t>(block.data.data()));
    while (!corrections.empty()) {
      const ByteView frame = corrections.first(std::min(corrections.size(), kTypedMaxPayloadBytes));
      device.to_nav(NAV_UX_CMD_DIFF_DATA, frame);
      corrections = corrections.subspan(frame.size());
    }
  }
  return blocks->consumed;
}

std::optional<std::size_t> qz_cmd_one_datalink_get_parse(Device& device, ByteView command,
                                                         const Request& request) {
  const auto blocks = walk_command(command, kGetRules);
  if (!blocks) return std::nullopt;
  const auto reply = [&](std::uint16_t id, Bytes data) {
    device.answer(
        qz_cmd_one{.serial = request.serial, .group = kDatalinkGetGroup}.add(id, std::move(data)),
        request.io);
  };
  if (blocks->has(kMode)) reply(kMode, datalink_mode_1503());
  if (blocks->has(kWorkMode)) reply(kWorkMode, datalink_work_mode_1505());
  return blocks->consumed;
}

}  // namespace qz::ux::qzp
