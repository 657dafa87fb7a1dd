// What all records have in common.
//
// A record travels between processes of one board as its bytes in memory. So each one names its
// padding, starts out all zero, and has its size and offsets fixed by the assertions below.
#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <type_traits>

static_assert(std::endian::native == std::endian::little);

#define QZ_RECORD_SIZE(record, bytes) \
  static_assert(std::is_trivially_copyable_v<record> && sizeof(record) == (bytes))
#define QZ_FIELD_AT(record, field, offset) static_assert(offsetof(record, field) == (offset))

namespace qz {

// The text of a field: up to its first zero, or all of it when the sender left none.
template <std::size_t N>
constexpr std::string_view text_of(const char (&field)[N]) {
  return {field, static_cast<std::size_t>(std::find(field, field + N, '\0') - field)};
}

// Stores at most N - 1 characters and pads with zeros.
template <std::size_t N>
constexpr void set_text(char (&field)[N], std::string_view text) {
  std::fill(field + text.copy(field, N - 1), field + N, '\0');
}

// The same for a field whose text may fill it, leaving no terminator.
template <std::size_t N>
constexpr void set_full_text(char (&field)[N], std::string_view text) {
  std::fill(field + text.copy(field, N), field + N, '\0');
}

}  // namespace qz
