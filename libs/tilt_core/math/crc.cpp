/*
 * Computes cyclic checksums and a hash bit by bit, except for CRC-32, which zlib does. The
 * checksums that shift left share one polynomial division, which clears a byte from the top of the
 * remainder; the Modbus one shifts right in its own loop. Functions that take a running value can
 * be called on successive pieces of a message.
 */
#include "libs/tilt_core/math/crc.h"

#include <zlib.h>

namespace qz::tilt {
namespace {

// Shifts one byte's worth out of the top of the remainder.
template <typename Word>
Word divide(Word remainder, Word polynomial) {
  constexpr Word kTopBit = 1u << (8 * sizeof(Word) - 1);
  for (int bit = 0; bit < 8; ++bit) {
    remainder = static_cast<Word>(remainder << 1 ^ (remainder & kTopBit ? polynomial : 0));
  }
  return remainder;
}

}  // namespace

std::uint32_t crc_crc32(std::uint32_t crc, std::span<const std::byte> bytes) {
  // An empty span may hold a null pointer, for which zlib returns its initial value instead of the
  // running one.
  if (bytes.empty()) return crc;
  // zlib inverts at both ends.
  return ~::crc32_z(~crc, reinterpret_cast<const Bytef*>(bytes.data()), bytes.size());
}

std::uint16_t crc16_ccitt(std::span<const std::byte> bytes, std::uint16_t crc) {
  for (const std::byte byte : bytes) crc = crc_xmodem_update(crc, byte);
  return crc;
}

std::uint16_t crc_xmodem_update(std::uint16_t crc, std::byte data) {
  // The shift binds before the exclusive or, so the byte enters at the top of the remainder.
  return divide<std::uint16_t>(crc ^ std::to_integer<int>(data) << 8, 0x1021);
}

std::uint16_t crc_xmodem(std::span<const std::byte> bytes) { return crc16_ccitt(bytes, 0); }

std::uint16_t calc_crc_modbus(std::span<const std::byte> bytes) {
  std::uint16_t crc = 0xFFFF;
  for (const std::byte byte : bytes) {
    crc ^= std::to_integer<int>(byte);
    // Reflected form: the lowest bit leaves first, and the polynomial is applied when that bit was
    // 1.
    for (int bit = 0; bit < 8; ++bit) crc = crc >> 1 ^ (crc & 1 ? 0xA001 : 0);
  }
  return crc;
}

std::uint8_t crc_crc8(std::span<const std::byte> bytes) {
  std::uint8_t crc = 0;
  for (const std::byte byte : bytes)
    crc = divide<std::uint8_t>(crc ^ std::to_integer<int>(byte), 7);
  return crc;
}

std::uint16_t crc_crc4(std::span<const std::uint16_t, 8> data) {
  std::uint16_t remainder = 0;
  for (const std::uint16_t word : data) {
    for (const int byte : {word >> 8, word & 0xFF}) {
      // The byte enters at the low end, high byte of the word first, and moves up eight places.
      // The polynomial touches the top four bits alone, where the result is read at the end.
      remainder = divide<std::uint16_t>(remainder ^ byte, 0x3000);
    }
  }
  return remainder >> 12;
}

void hash_fnv_1a(std::span<const std::byte> bytes, std::uint64_t& hash) {
  // The exclusive or comes before the multiplication, which wraps modulo 2^64.
  for (const std::byte byte : bytes) hash = (hash ^ std::to_integer<int>(byte)) * 0x100000001b3;
}

}  // namespace qz::tilt
