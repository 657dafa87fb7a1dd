// The data of one application-file packet: the 7-byte header, then records appended in order.
#pragma once

#include <cstdint>
#include <cstring>
#include <initializer_list>

#include "libs/gnss/drivers/trimble/trimble.h"

namespace qz::gnss::trimble {

struct AppFile {
  static constexpr int kBytes = 512;
  std::uint8_t data[kBytes] = {};
  QZ_INT32 n = 0;

  explicit AppFile(std::uint8_t factory = 0) { trimble_set_apfl_header(data, &n, factory); }
  AppFile& add(std::initializer_list<std::uint8_t> bytes) {
    for (std::uint8_t b : bytes) add(b);
    return *this;
  }
  AppFile& add(std::uint8_t byte) {
    if (n < kBytes) data[n++] = byte;
    return *this;
  }
  // The text, padded with spaces to `width`.
  AppFile& add_text(const char* text, std::size_t width) {
    const std::size_t length = std::strlen(text);
    for (std::size_t i = 0; i < width; ++i)
      add(static_cast<std::uint8_t>(i < length ? text[i] : ' '));
    return *this;
  }
  // An IEEE double, big-endian.
  AppFile& add_double(double value) {
    std::uint64_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    for (int shift = 56; shift >= 0; shift -= 8) add(static_cast<std::uint8_t>(bits >> shift));
    return *this;
  }
};

}  // namespace qz::gnss::trimble
