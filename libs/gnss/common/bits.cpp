/*
 * Reads and writes integer fields of up to 32 bits at arbitrary bit positions in a byte buffer,
 * and computes check values over such buffers. The signed forms rest on getbitu and setbitu, which
 * go bit by bit and know no buffer length, so the caller must provide enough bytes. The 24-bit and
 * 16-bit checksums take one byte per step through tables built at compile time; the 32-bit one
 * goes through zlib.
 */
#include <zlib.h>

#include <array>

#include "libs/gnss/common/basics.h"
#include "libs/gnss/common/trace.h"

namespace qz::gnss {
namespace {

constexpr std::uint32_t kCrc24qPolynomial = 0x864CFB;
constexpr std::uint16_t kCrc16Polynomial = 0x1021;

// Entry i is what byte i leaves after eight shifts from the top of a 24-bit register. Bits pushed
// above bit 23 linger in the 32-bit variable until the final mask, as only bit 23 is tested.
constexpr std::array<std::uint32_t, 256> make_crc24q_table() {
  std::array<std::uint32_t, 256> table{};
  for (std::uint32_t i = 0; i < 256; ++i) {
    std::uint32_t crc = i << 16;
    for (int bit = 0; bit < 8; ++bit) {
      crc = (crc & 0x800000) ? (crc << 1) ^ kCrc24qPolynomial : crc << 1;
    }
    table[i] = crc & 0xFFFFFF;
  }
  return table;
}

constexpr std::array<std::uint16_t, 256> make_crc16_table() {
  std::array<std::uint16_t, 256> table{};
  for (std::uint32_t i = 0; i < 256; ++i) {
    std::uint32_t crc = i << 8;
    for (int bit = 0; bit < 8; ++bit)
      crc = (crc & 0x8000) ? (crc << 1) ^ kCrc16Polynomial : crc << 1;
    table[i] = static_cast<std::uint16_t>(crc);
  }
  return table;
}

constexpr auto tbl_CRC24Q = make_crc24q_table();
constexpr auto tbl_CRC16 = make_crc16_table();

int parity_of(std::uint32_t bits) {
  int parity = 0;
  for (; bits; bits >>= 1) parity ^= static_cast<int>(bits & 1);
  return parity;
}

}  // namespace

std::uint32_t getbitu(const unsigned char* buff, int pos, int len) {
  std::uint32_t bits = 0;
  for (int i = pos; i < pos + len; ++i) bits = (bits << 1) | ((buff[i / 8] >> (7 - i % 8)) & 1u);
  return bits;
}

// The bits above the field are filled with its sign: 1110 in 4 bits reads as 14, and OR with
// 0xFFFFFFF0 makes it -2. Length 32 has to skip this, since shifting a 32-bit value by 32 is
// undefined.
std::int32_t getbits(const unsigned char* buff, int pos, int len) {
  const std::uint32_t bits = getbitu(buff, pos, len);
  if (len <= 0 || len >= 32 || !(bits & (1u << (len - 1)))) return static_cast<std::int32_t>(bits);
  return static_cast<std::int32_t>(bits | (~0u << len));
}

void setbitu(unsigned char* buff, int pos, int len, std::uint32_t data) {
  if (len <= 0 || len > 32) return;
  std::uint32_t mask = 1u << (len - 1);
  for (int i = pos; i < pos + len; ++i, mask >>= 1) {
    const unsigned char bit = static_cast<unsigned char>(1u << (7 - i % 8));
    if (data & mask) {
      buff[i / 8] |= bit;
    } else {
      buff[i / 8] &= static_cast<unsigned char>(~bit);
    }
  }
}

void setbits(unsigned char* buff, int pos, int len, std::int32_t data) {
  if (len <= 0 || len > 32) return;
  std::uint32_t bits = static_cast<std::uint32_t>(data);
  const std::uint32_t sign = 1u << (len - 1);
  // A value too large for the field loses high bits but keeps its sign: 9 in 4 bits is stored as
  // 0001, not as the negative 1001.
  bits = data < 0 ? bits | sign : bits & ~sign;
  setbitu(buff, pos, len, bits);
}

double getbitg(const unsigned char* buff, int pos, int len) {
  const double magnitude = getbitu(buff, pos + 1, len - 1);
  return getbitu(buff, pos, 1) ? -magnitude : magnitude;
}

std::uint32_t crc32(const unsigned char* buff, int len) {
  trace(4, "crc32: len=%d\n", len);
  // zlib inverts before and after; starting from all ones undoes the first inversion.
  const uLong inverted = ::crc32(0xFFFFFFFFul, buff, static_cast<uInt>(len > 0 ? len : 0));
  return ~static_cast<std::uint32_t>(inverted);
}

std::uint32_t crc24q(const unsigned char* buff, int len) {
  trace(4, "crc24q: len=%d\n", len);
  std::uint32_t crc = 0;
  for (int i = 0; i < len; ++i) crc = ((crc << 8) & 0xFFFFFF) ^ tbl_CRC24Q[(crc >> 16) ^ buff[i]];
  return crc;
}

std::uint16_t crc16(const unsigned char* buff, int len) {
  trace(4, "crc16: len=%d\n", len);
  std::uint16_t crc = 0;
  for (int i = 0; i < len; ++i) {
    crc = static_cast<std::uint16_t>((crc << 8) ^ tbl_CRC16[((crc >> 8) ^ buff[i]) & 0xFF]);
  }
  return crc;
}

int decode_word(std::uint32_t word, unsigned char* data) {
  constexpr std::uint32_t kMasks[6] = {0xBB1F3480, 0x5D8F9A40, 0xAEC7CD00,
                                       0x5763E680, 0x6BB1F340, 0x8B7A89C0};
  trace(5, "decodeword: word=%08x\n", word);
  // Bit 30, the previous word's last bit, says that data bits 29 to 6 were sent inverted. They are
  // restored first because both the parity and the bytes handed out are defined on the true data.
  if (word & 0x40000000) word ^= 0x3FFFFFC0;
  std::uint32_t parity = 0;
  for (const std::uint32_t mask : kMasks) {
    // The first mask yields the highest of the six parity bits, matching their order in the word.
    parity = (parity << 1) | static_cast<std::uint32_t>(parity_of((word & mask) >> 6));
  }
  if (parity != (word & 0x3F)) return 0;
  for (int i = 0; i < 3; ++i) data[i] = static_cast<unsigned char>(word >> (22 - i * 8));
  return 1;
}

}  // namespace qz::gnss
