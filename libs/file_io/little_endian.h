// Fields of the libraries' binary files. The caller has checked the bounds.
#pragma once

#include <bit>
#include <cstddef>
#include <cstring>
#include <type_traits>

namespace file_io {

static_assert(std::endian::native == std::endian::little);

// T is a number or an array of numbers.
template <typename T>
T load(const char* record, std::size_t offset) {
  T value;
  std::memcpy(&value, record + offset, sizeof value);
  return value;
}

template <typename T>
void store(char* record, std::size_t offset, const std::type_identity_t<T>& value) {
  std::memcpy(record + offset, &value, sizeof value);
}

}  // namespace file_io
