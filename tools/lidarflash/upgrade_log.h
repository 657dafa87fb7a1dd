#pragma once

// The lidar's record of its upgrades, the answer to command 0x87.

#include <cstdint>
#include <string>
#include <vector>

#include "framework/util/bytes.h"

namespace qz::lidarflash {

struct lidar_upgrade_log_entry {
  std::uint32_t upgrade_count = 0;
  std::uint32_t utc = 0;
  std::string sw;
  std::string down_fm;
  std::string up_fm;
};

struct lidar_upgrade_log {
  std::string logo;
  std::string sn;
  std::string sw;
  std::uint8_t log_version = 0;
  std::uint8_t encr_flag = 0;
  std::uint8_t type = 0;
  std::uint32_t log_count = 0;
  std::uint32_t length = 0;  // of one entry
  std::uint32_t payload_crc = 0;
  std::uint32_t calc_crc = 0;
  bool crc_valid = false;
  std::size_t payload_length = 0;
  std::vector<lidar_upgrade_log_entry> entries;
};

// 0, -14 for a payload whose sizes do not add up (the record is then empty), -15 when only the
// CRC is wrong (the record is filled).
int parse_upgrade_log(ByteView payload, lidar_upgrade_log& log);

}  // namespace qz::lidarflash
