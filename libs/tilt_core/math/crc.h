// Checksums. None inverts its start value or its result.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace qz::tilt {

// Reflected 0xEDB88320.
std::uint32_t crc_crc32(std::uint32_t crc, std::span<const std::byte> bytes);

// 0x1021, most significant bit first. XMODEM starts it at 0.
std::uint16_t crc16_ccitt(std::span<const std::byte> bytes, std::uint16_t crc);
std::uint16_t crc_xmodem_update(std::uint16_t crc, std::byte data);
std::uint16_t crc_xmodem(std::span<const std::byte> bytes);

// Reflected 0xA001, started at 0xFFFF.
std::uint16_t calc_crc_modbus(std::span<const std::byte> bytes);

// 0x07, started at 0.
std::uint8_t crc_crc8(std::span<const std::byte> bytes);

// The four-bit check of a sensor's calibration memory.
std::uint16_t crc_crc4(std::span<const std::uint16_t, 8> data);

// Continues a 64-bit FNV-1a hash.
void hash_fnv_1a(std::span<const std::byte> bytes, std::uint64_t& hash);

}  // namespace qz::tilt
