#include "framework/log/log.h"
#include "services/qz_ux/qzp/blocks.h"
#include "services/qz_ux/qzp_groups/groups.h"

namespace qz::ux::qzp {
namespace {

constexpr std::uint16_t kBaud = 0x0103, kPort = 0x0104, kDirect = 0x0108;
constexpr std::uint16_t kComSetGroup = 2, kComGetGroup = 3;

constexpr BlockRule kSetRules[] = {exactly(kBaud, 2, "com baud"), exactly(kPort, 2, "com port"),
                                   exactly(kDirect, 2, "com direct")};
constexpr BlockRule kGetRules[] = {exactly(kBaud, 0, "com baud"), exactly(kPort, 2, "com port")};

}  // namespace

std::optional<std::size_t> ComGroup::qz_cmd_one_com_set_parse(ByteView command,
                                                              const Request& request) {
  const auto blocks = walk_command(command, kSetRules);
  if (!blocks) return std::nullopt;
  if (const Block* block = blocks->last(kBaud)) {
    baud_ = load_be<std::uint16_t>(block->data.data());
    QZ_LOG_INFO("set com baud qzpMsgIO=%d uComSn=0x%04X baud=%d", request.io, request.serial,
                baud_);
    device_.answer(result_answer(kComSetGroup, request.serial), request.io);
  }
  return blocks->consumed;
}

std::optional<std::size_t> ComGroup::qz_cmd_one_com_get_parse(ByteView command,
                                                              const Request& request) {
  const auto blocks = walk_command(command, kGetRules);
  if (!blocks) return std::nullopt;
  if (blocks->has(kBaud)) {
    Bytes data;
    BigEndianWriter(data).write<std::uint16_t>(baud_);
    device_.answer(
        qz_cmd_one{.serial = request.serial, .group = kComGetGroup}.add(kBaud, std::move(data)),
        request.io);
  }
  return blocks->consumed;
}

}  // namespace qz::ux::qzp
