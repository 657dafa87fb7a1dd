#pragma once

#include <cstdint>

#include "framework/util/bytes.h"

namespace qz {

// The CRC-32 of zip and Ethernet. Pass an earlier result to continue it.
std::uint32_t crc32_zip(ByteView bytes, std::uint32_t earlier = 0);

// The same polynomial (reflected 0xEDB88320), started at 0 and not inverted at the end.
std::uint32_t crc32_plain(ByteView bytes);

// CRC-16/XMODEM: polynomial 0x1021, started at 0, most significant bit first.
std::uint16_t qz_platform_calculate_crc16(ByteView bytes);

}  // namespace qz
