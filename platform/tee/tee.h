// The board's trusted execution environment, as far as the scanner uses it: the OEM's non-secure
// one-time-programmable area. A bit once set stays set; writing can only add bits.
//
// Here the area is the file /run/tee/oem_ns_otp, and a byte that the file does not hold has never
// been programmed (0). A port to a board replaces tee.cpp with calls to its TEE client.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace platform::tee {

inline constexpr std::size_t kOemNsOtpBytes = 64;

// False when the range lies outside the area or the environment cannot be reached.
bool read_oem_ns_otp(std::size_t offset, std::span<std::uint8_t> out);
bool write_oem_ns_otp(std::size_t offset, std::span<const std::uint8_t> bytes);

}  // namespace platform::tee
