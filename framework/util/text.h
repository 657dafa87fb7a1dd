#pragma once

#include <algorithm>
#include <charconv>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "framework/util/bytes.h"

namespace qz {

[[gnu::format(printf, 1, 2)]] std::string format(const char* pattern, ...);

// The text of a record's field, which need not be terminated.
inline std::string_view text_of(std::span<const char> field) {
  return {field.begin(), std::find(field.begin(), field.end(), '\0')};
}

// Fills a record's field: the text, cut so that a terminator fits, then zero bytes.
inline void set_text(std::span<char> field, std::string_view text) {
  std::fill(field.begin(), field.end(), '\0');
  if (!field.empty()) text.copy(field.data(), field.size() - 1);
}

// Empty fields are kept.
std::vector<std::string_view> split(std::string_view text, char separator);

// Without white space at either end.
std::string_view trim(std::string_view text);

// Lower-case digits.
std::string to_hex(ByteView bytes);

// Nothing unless the whole text is one decimal number that fits.
template <typename Number>
std::optional<Number> parse_number(std::string_view text) {
  Number value{};
  const char* end = text.data() + text.size();
  const auto result = std::from_chars(text.data(), end, value);
  if (result.ec != std::errc{} || result.ptr != end) return std::nullopt;
  return value;
}

// The offset of the pattern's first occurrence among bytes that need not be text.
inline std::optional<std::size_t> string_find_target(ByteView bytes, std::string_view pattern) {
  const std::size_t offset = chars_of(bytes).find(pattern);
  return offset == std::string_view::npos ? std::nullopt : std::optional(offset);
}

}  // namespace qz
