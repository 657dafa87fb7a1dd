#include "tools/lidarflash/upgrade_log.h"

#include "framework/util/checksum.h"

namespace qz::lidarflash {
namespace {

constexpr std::size_t kHeaderBytes = 51;
constexpr std::size_t kCrcBytes = 4;
constexpr std::size_t kMinEntryBytes = 56;
constexpr std::size_t kTextBytes = 16;
constexpr int kLogFormat = -14, kLogCrc = -15;

}  // namespace

int parse_upgrade_log(ByteView payload, lidar_upgrade_log& log) {
  log = {};
  if (payload.size() < kHeaderBytes + kCrcBytes) return kLogFormat;
  BigEndianReader header(payload);
  lidar_upgrade_log parsed{.logo = std::string(header.text(4)),
                           .sn = std::string(header.text(18)),
                           .sw = std::string(header.text(16))};
  parsed.log_version = header.read<std::uint8_t>();
  parsed.encr_flag = header.read<std::uint8_t>();
  header.skip(2);
  parsed.type = header.read<std::uint8_t>();
  parsed.log_count = header.read<std::uint32_t>();
  parsed.length = header.read<std::uint32_t>();
  parsed.payload_length = payload.size();
  const ByteView covered = payload.first(payload.size() - kCrcBytes);
  parsed.payload_crc = load_be<std::uint32_t>(payload.data() + covered.size());
  parsed.calc_crc = crc32_zip(covered);
  parsed.crc_valid = parsed.calc_crc == parsed.payload_crc;

  const std::uint64_t expected =
      std::uint64_t{parsed.log_count} * parsed.length + kHeaderBytes + kCrcBytes;
  if (parsed.length < kMinEntryBytes || expected != payload.size()) return kLogFormat;
  for (std::uint32_t i = 0; i < parsed.log_count; ++i) {
    LittleEndianReader entry(payload.subspan(kHeaderBytes + std::size_t{i} * parsed.length));
    lidar_upgrade_log_entry& row = parsed.entries.emplace_back();
    row.upgrade_count = entry.read<std::uint32_t>();
    row.utc = entry.read<std::uint32_t>();
    row.sw = entry.text(kTextBytes);
    row.down_fm = entry.text(kTextBytes);
    row.up_fm = entry.text(kTextBytes);
  }
  log = std::move(parsed);
  return log.crc_valid ? 0 : kLogCrc;
}

}  // namespace qz::lidarflash
