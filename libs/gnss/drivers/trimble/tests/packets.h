// Trimble packets as a receiver frames them, for the tests of the driver and of the library.
#pragma once

#include <bit>
#include <cstdint>
#include <initializer_list>
#include <type_traits>
#include <vector>

namespace qz::gnss::test::trimble {

using Bytes = std::vector<std::uint8_t>;

// Big-endian fields, as the receiver writes them.
template <typename T>
void put(Bytes& out, T value) {
  using Bits = std::conditional_t<sizeof(T) == 8, std::uint64_t,
                                  std::conditional_t<sizeof(T) == 4, std::uint32_t, std::uint16_t>>;
  const auto bits = std::bit_cast<Bits>(value);
  for (int i = sizeof(T) - 1; i >= 0; --i)
    out.push_back(static_cast<std::uint8_t>(bits >> (8 * i)));
}

// A packet: start, status, type, length, data, the sum from status to the data's end, end.
inline Bytes packet(std::uint8_t type, const Bytes& data, std::uint8_t status = 0) {
  Bytes out{0x02, status, type, static_cast<std::uint8_t>(data.size())};
  out.insert(out.end(), data.begin(), data.end());
  std::uint8_t sum = 0;
  for (std::size_t i = 1; i < out.size(); ++i) sum = static_cast<std::uint8_t>(sum + out[i]);
  out.push_back(sum);
  out.push_back(0x03);
  return out;
}

// An application-file packet with the given records.
inline Bytes appfile(const Bytes& records, std::uint8_t factory = 0) {
  Bytes data{0, 0, 0, 3, 0, 1, factory};
  data.insert(data.end(), records.begin(), records.end());
  return packet(0x64, data);
}
inline Bytes appfile(std::initializer_list<std::uint8_t> records, std::uint8_t factory = 0) {
  return appfile(Bytes(records), factory);
}

// A GSOF record: type, length, body.
inline Bytes record(std::uint8_t type, const Bytes& body) {
  Bytes out{type, static_cast<std::uint8_t>(body.size())};
  out.insert(out.end(), body.begin(), body.end());
  return out;
}

// A GSOF report packet of one page holding the records.
inline Bytes gsof(std::initializer_list<Bytes> records, std::uint8_t page = 0,
                  std::uint8_t last = 0, std::uint8_t status = 0x08,
                  std::uint8_t transmission = 7) {
  Bytes data{transmission, page, last};
  for (const Bytes& r : records) data.insert(data.end(), r.begin(), r.end());
  return packet(0x40, data, status);
}

inline Bytes position_time(std::uint32_t ms, std::uint16_t week, std::uint8_t used,
                           std::uint8_t flags2) {
  Bytes body;
  put(body, ms);
  put(body, week);
  body.insert(body.end(), {used, 0x03, flags2, 1});
  return record(1, body);
}

inline Bytes lat_lon_height(double b, double l, double h) {
  Bytes body;
  put(body, b);
  put(body, l);
  put(body, h);
  return record(2, body);
}

inline Bytes sigma(float east, float north, float up) {
  Bytes body;
  for (float v : {0.02f, east, north, 0.0f, up, 0.0f, 0.0f, 0.0f, 1.0f}) put(body, v);
  put<std::uint16_t>(body, 1);
  return record(12, body);
}

inline Bytes xyz(std::uint8_t type, double x, double y, double z) {
  Bytes body;
  put(body, x);
  put(body, y);
  put(body, z);
  return record(type, body);
}

struct Sv {
  std::uint8_t prn, system;
  bool used = true;
  std::uint8_t elevation = 40;
};

// One page of the satellite-detail record; `count` may lie about the blocks.
inline Bytes sv_detail(std::uint8_t page, std::uint8_t last, const std::vector<Sv>& svs,
                       int count = -1) {
  Bytes body{0, static_cast<std::uint8_t>(page << 4 | last),
             static_cast<std::uint8_t>(count < 0 ? svs.size() : count)};
  for (const Sv& sv : svs) {
    body.insert(body.end(), {sv.prn, sv.system, static_cast<std::uint8_t>(sv.used ? 0x40 : 0), 0,
                             sv.elevation});
    put<std::uint16_t>(body, 270);
    body.insert(body.end(), {180, 160, 0});  // 45, 40 and 0 dB-Hz
  }
  return record(48, body);
}

}  // namespace qz::gnss::test::trimble
