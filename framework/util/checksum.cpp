#include "framework/util/checksum.h"

#include <zlib.h>

namespace qz {

std::uint32_t crc32_zip(ByteView bytes, std::uint32_t earlier) {
  if (bytes.empty()) return earlier;  // zlib takes a null pointer as a request to start over
  return static_cast<std::uint32_t>(crc32_z(earlier, bytes.data(), bytes.size()));
}

std::uint32_t crc32_plain(ByteView bytes) { return ~crc32_zip(bytes, ~0U); }

std::uint16_t qz_platform_calculate_crc16(ByteView bytes) {
  static constexpr auto kTable = [] {
    std::array<std::uint16_t, 256> table{};
    for (unsigned byte = 0; byte < table.size(); ++byte) {
      unsigned crc = byte << 8;
      for (int bit = 0; bit < 8; ++bit) crc = (crc << 1) ^ (crc & 0x8000 ? 0x1021 : 0);
      table[byte] = static_cast<std::uint16_t>(crc);
    }
    return table;
  }();

  std::uint16_t crc = 0;
  for (const std::uint8_t byte : bytes) crc = (crc << 8) ^ kTable[(crc >> 8) ^ byte];
  return crc;
}

}  // namespace qz
