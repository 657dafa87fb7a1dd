#pragma once

#include <cstdint>
#include <optional>

namespace qz {

// A converter channel behind a voltage divider.
struct AdcInfo {
  std::uint32_t channel = 0;  // 0 to 8
  std::uint32_t low_resistance = 0;
  std::uint32_t high_resistance = 0;
};

// Both give nothing for a bad channel and when the converter cannot be read.
std::optional<int> hal_adc_get_raw(std::uint32_t channel);

// Millivolts before the divider; 0 without a low resistance.
std::optional<std::uint32_t> hal_adc_get(const AdcInfo& info);

}  // namespace qz
