// The file-recording (38, 39), cellular (42, 43) and network-link (46, 47) groups. This device
// records through projects, uploads through its own modem and has no network data link, so their
// commands are only checked: a malformed one fails its packet, a good one does nothing.

#include <span>

#include "framework/log/log.h"
#include "services/qz_ux/qzp/blocks.h"
#include "services/qz_ux/qzp_groups/groups.h"

namespace qz::ux::qzp {
namespace {

// A uint32 count, then that many bytes.
bool fits_counted(ByteView data) {
  return 4 + std::size_t{load_be<std::uint32_t>(data.data())} <= data.size();
}

bool fits_source_ex(ByteView data) {
  return 4 + std::size_t{load_be<std::uint32_t>(data.data())} == data.size();
}

// uint32, uint8, four uint32 of which the last counts the data, then the data.
bool fits_netlink_data(ByteView data) {
  constexpr std::size_t kHead = 21, kMaxData = 10240;
  const std::size_t count = load_be<std::uint32_t>(&data[kHead - 4]);
  return count <= kMaxData && kHead + count <= data.size();
}

// The extended record parameters hold three counted names between fixed fields.
bool fits_record_ex(ByteView data) {
  BigEndianReader in(data);
  in.skip(7);
  in.skip(in.read<std::uint16_t>());
  in.skip(4 + 10 + 2 + 4 + 4 + 4);
  in.skip(in.read<std::uint16_t>());
  in.skip(in.read<std::uint16_t>());
  in.skip(4);
  return in.ok();
}

// A count of texts, the length of each, then the texts.
bool fits_dial_ex(ByteView data) {
  BigEndianReader in(data);
  const std::uint32_t count = in.read<std::uint32_t>();
  std::size_t total = 0;
  for (std::uint32_t text = 0; text < count && in.ok(); ++text) total += in.read<std::uint32_t>();
  in.skip(total);
  return in.ok();
}

constexpr BlockRule kFileSet[] = {
    exactly(0x0B03, 0, "file record on"),
    exactly(0x0B04, 0, "file record off"),
    exactly(0x0B05, 1, "file auto open"),
    exactly(0x0B06, 43, "file record para"),
    at_least(0x0B08, 4, "file ppk data", fits_counted),
    exactly(0x0B09, 2, "file record id"),
    at_least(0x0B0A, 45, "file record para ex", fits_record_ex),
};
constexpr BlockRule kFileGet[] = {
    exactly(0x0B05, 0, "file auto open"),
    exactly(0x0B06, 0, "file record para"),
    exactly(0x0B07, 0, "file 0B07"),
    exactly(0x0B09, 2, "file record id"),
    exactly(0x0B0A, 0, "get record parameter"),
};

constexpr BlockRule kCellularSet[] = {
    exactly(0x1403, 100, "3g dial para"),
    exactly(0x1405, 0, "3g dial on"),
    exactly(0x1406, 0, "3g dial off"),
    exactly(0x1407, 0, "3g power on"),
    exactly(0x1408, 0, "3g power off"),
    exactly(0x1409, 1, "3g auto dial"),
    exactly(0x140A, 1, "3g auto power on"),
    exactly(0x140D, 2, "3g band mode"),
    exactly(0x140E, 2, "3g work mode"),
    exactly(0x140F, 21, "3g csd para"),
    at_least(0x1411, 4, "3g dial para ex", fits_dial_ex),
};
constexpr BlockRule kCellularGet[] = {
    exactly(0x1403, 0, "3g dial para"),     exactly(0x1404, 0, "3g dial status"),
    exactly(0x1409, 0, "3g auto dial"),     exactly(0x140A, 0, "3g auto power on"),
    exactly(0x140B, 0, "3g power status"),  exactly(0x140C, 0, "3g 140C"),
    exactly(0x140D, 0, "3g band mode"),     exactly(0x140E, 0, "3g work mode"),
    exactly(0x140F, 0, "3g csd para"),      exactly(0x1410, 0, "3g csd status"),
    at_least(0x1411, 0, "3g dial para ex"),
};

constexpr BlockRule kNetlinkSet[] = {
    exactly(0x1102, 4, "netlink index"),
    exactly(0x1103, 57, "netlink ip addr"),
    exactly(0x1104, 2, "netlink server type"),
    exactly(0x1107, 0, "netlink open"),
    exactly(0x1108, 0, "netlink close"),
    exactly(0x1109, 1, "netlink auto open"),
    exactly(0x110A, 20, "netlink data source"),
    exactly(0x110B, 70, "netlink account"),
    {0x110C, "netlink data source ex", 4, 128, fits_source_ex},
    at_least(0x1111, 21, "netlink data", fits_netlink_data),
    at_least(0x1113, 100, "netlink key"),
};
constexpr BlockRule kNetlinkGet[] = {
    exactly(0x1102, 4, "netlink index"),          exactly(0x1103, 0, "netlink ip addr"),
    exactly(0x1104, 0, "netlink server type"),    exactly(0x1105, 0, "netlink status"),
    exactly(0x1106, 0, "netlink source table"),   exactly(0x1109, 0, "netlink auto open"),
    exactly(0x110A, 0, "netlink data source"),    exactly(0x110B, 0, "netlink account"),
    exactly(0x110C, 0, "netlink data source ex"), exactly(0x1110, 0, "netlink source table ex"),
    exactly(0x1111, 10, "netlink data"),          at_least(0x1113, 0, "netlink key"),
    at_least(0x1115, 0, "netlink 1115"),
};

std::span<const BlockRule> rules_of(std::uint16_t group) {
  switch (group) {
    case 38:
      return kFileSet;
    case 39:
      return kFileGet;
    case 42:
      return kCellularSet;
    case 43:
      return kCellularGet;
    case 46:
      return kNetlinkSet;
    case 47:
      return kNetlinkGet;
    default:
      return {};
  }
}

}  // namespace

std::optional<std::size_t> qz_cmd_one_checked_parse(ByteView command, const Request& request) {
  const auto blocks = walk_command(command, rules_of(request.group));
  if (!blocks) return std::nullopt;
  return blocks->consumed;
}

}  // namespace qz::ux::qzp
