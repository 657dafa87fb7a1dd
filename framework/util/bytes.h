#pragma once

// Reading and writing wire and file data with an explicit byte order.

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <optional>
#include <span>
#include <string_view>
#include <type_traits>
#include <vector>

namespace qz {

using Bytes = std::vector<std::uint8_t>;
using ByteView = std::span<const std::uint8_t>;

inline ByteView bytes_of(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}
inline std::string_view chars_of(ByteView bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// The memory of a record of messages/, whose layout is asserted, and the way back. The way back
// gives nothing when there are too few bytes.
template <typename Record>
ByteView record_bytes(const Record& record) {
  static_assert(std::is_trivially_copyable_v<Record> && !std::is_pointer_v<Record>);
  return {reinterpret_cast<const std::uint8_t*>(&record), sizeof record};
}
template <typename Record>
std::optional<Record> record_from(ByteView bytes) {
  static_assert(std::is_trivially_copyable_v<Record>);
  if (bytes.size() < sizeof(Record)) return std::nullopt;
  Record record{};
  std::memcpy(static_cast<void*>(&record), bytes.data(), sizeof record);
  return record;
}

// One number or enumerator at any alignment. The caller has checked the bounds.
template <typename T, std::endian kOrder>
T load(const std::uint8_t* source) {
  std::array<std::uint8_t, sizeof(T)> raw;
  std::memcpy(raw.data(), source, sizeof(T));
  if constexpr (kOrder != std::endian::native) std::reverse(raw.begin(), raw.end());
  return std::bit_cast<T>(raw);
}
template <typename T, std::endian kOrder>
void store(std::uint8_t* target, T value) {
  auto raw = std::bit_cast<std::array<std::uint8_t, sizeof(T)>>(value);
  if constexpr (kOrder != std::endian::native) std::reverse(raw.begin(), raw.end());
  std::memcpy(target, raw.data(), sizeof(T));
}

template <typename T>
T load_le(const std::uint8_t* source) {
  return load<T, std::endian::little>(source);
}
template <typename T>
T load_be(const std::uint8_t* source) {
  return load<T, std::endian::big>(source);
}
template <typename T>
void store_le(std::uint8_t* target, std::type_identity_t<T> value) {
  store<T, std::endian::little>(target, value);
}
template <typename T>
void store_be(std::uint8_t* target, std::type_identity_t<T> value) {
  store<T, std::endian::big>(target, value);
}

// Reads fields one after another. A read past the end gives zero or nothing and clears ok() for
// good, so a parser reads all of its fields and checks once.
template <std::endian kOrder>
class ByteReader {
 public:
  explicit ByteReader(ByteView bytes) : rest_(bytes) {}

  template <typename T>
  T read() {
    const ByteView field = bytes(sizeof(T));
    return field.empty() ? T{} : load<T, kOrder>(field.data());
  }

  ByteView bytes(std::size_t count) {
    ok_ = ok_ && count <= rest_.size();
    if (!ok_) return rest_ = {};
    const ByteView field = rest_.first(count);
    rest_ = rest_.subspan(count);
    return field;
  }

  // A text field of fixed width, up to its first zero byte.
  std::string_view text(std::size_t width) {
    const std::string_view field = chars_of(bytes(width));
    return field.substr(0, field.find('\0'));
  }

  void skip(std::size_t count) { bytes(count); }
  ByteView rest() const { return rest_; }
  bool ok() const { return ok_; }

 private:
  ByteView rest_;
  bool ok_ = true;
};

// Appends fields to a buffer that outlives the writer.
template <std::endian kOrder>
class ByteWriter {
 public:
  explicit ByteWriter(Bytes& out) : out_(out) {}

  // The type is always spelt out: write<std::uint16_t>(length).
  template <typename T>
  ByteWriter& write(std::type_identity_t<T> value) {
    zeros(sizeof(T));
    store<T, kOrder>(out_.data() + out_.size() - sizeof(T), value);
    return *this;
  }

  ByteWriter& bytes(ByteView bytes) {
    out_.insert(out_.end(), bytes.begin(), bytes.end());
    return *this;
  }

  // A text field of fixed width: cut, or filled up with zero bytes.
  ByteWriter& text(std::string_view text, std::size_t width) {
    text = text.substr(0, width);
    return bytes(bytes_of(text)).zeros(width - text.size());
  }

  ByteWriter& zeros(std::size_t count) {
    out_.resize(out_.size() + count);
    return *this;
  }

 private:
  Bytes& out_;
};

using LittleEndianReader = ByteReader<std::endian::little>;
using BigEndianReader = ByteReader<std::endian::big>;
using LittleEndianWriter = ByteWriter<std::endian::little>;
using BigEndianWriter = ByteWriter<std::endian::big>;

}  // namespace qz
