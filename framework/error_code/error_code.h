#pragma once

#include <array>
#include <cstdint>
#include <mutex>
#include <optional>
#include <vector>

namespace qz {

// Names one fault to the user; docs/app_link.md lists them.
using device_error_code = std::uint32_t;

// 0, the gravest, to 3. Nothing for a number that is no code.
std::optional<int> error_code_level_get(device_error_code code);

// The faults that are present now. Thread-safe.
class ErrorCodeList {
 public:
  // Ignores a code that is present or unknown, and one whose level is full.
  void error_code_set(device_error_code code);
  void error_code_reset(device_error_code code);

  // At most `limit` codes: level 0 first, and within a level in the order of their setting.
  std::vector<device_error_code> error_code_get_high(std::size_t limit) const;

 private:
  static constexpr std::size_t kLevels = 4;
  static constexpr std::size_t kCodesPerLevel = 10;

  mutable std::mutex mutex_;
  std::array<std::vector<device_error_code>, kLevels> levels_;
};

}  // namespace qz
