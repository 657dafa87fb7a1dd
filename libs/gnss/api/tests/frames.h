// Receiver frames for the tests: N4 binary logs, RTCM 3 messages with their CRC, NMEA sentences.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "libs/gnss/common/basics.h"

namespace qz::gnss::test {

using Bytes = std::vector<std::uint8_t>;

template <typename T>
void put(Bytes& bytes, std::size_t offset, T value) {
  if (bytes.size() < offset + sizeof value) bytes.resize(offset + sizeof value);
  std::memcpy(bytes.data() + offset, &value, sizeof value);
}

// A body to fill at frame offsets (the body starts at 24).
struct N4Log {
  std::uint16_t id;
  std::uint16_t week = 2300;
  std::uint32_t msec = 0;
  Bytes frame = Bytes(24);

  template <typename T>
  N4Log& at(std::size_t offset, T value) {
    put(frame, offset, value);
    return *this;
  }
  N4Log& size(std::size_t frame_bytes_without_crc) {
    frame.resize(frame_bytes_without_crc);
    return *this;
  }
  Bytes bytes() const {
    Bytes out = frame;
    out[0] = 0xAA;
    out[1] = 0x44;
    out[2] = 0xB5;
    put<std::uint16_t>(out, 4, id);
    put<std::uint16_t>(out, 6, static_cast<std::uint16_t>(out.size() - 24));
    put<std::uint16_t>(out, 10, week);
    put<std::uint32_t>(out, 12, msec);
    const std::uint32_t crc = crc32(out.data(), static_cast<int>(out.size()));
    put(out, out.size(), crc);
    return out;
  }
};

// A log in the 28-byte framing; the body starts at 28.
struct BinaryLog {
  std::uint16_t id;
  std::uint16_t week = 2300;
  std::uint32_t msec = 0;
  Bytes frame = Bytes(28);
  std::uint8_t header_length = 28;

  template <typename T>
  BinaryLog& at(std::size_t offset, T value) {
    put(frame, offset, value);
    return *this;
  }
  BinaryLog& size(std::size_t frame_bytes_without_crc) {
    frame.resize(frame_bytes_without_crc);
    return *this;
  }
  Bytes bytes() const {
    Bytes out = frame;
    out[0] = 0xAA;
    out[1] = 0x44;
    out[2] = 0x12;
    out[3] = header_length;
    put<std::uint16_t>(out, 4, id);
    put<std::uint16_t>(out, 8, static_cast<std::uint16_t>(out.size() - 28));
    put<std::uint16_t>(out, 14, week);
    put<std::uint32_t>(out, 16, msec);
    const std::uint32_t crc = crc32(out.data(), static_cast<int>(out.size()));
    put(out, out.size(), crc);
    return out;
  }
};

// An RTCM 3 message: the number, then `fields` of {bits, value}, padded to whole bytes.
inline Bytes rtcm3(std::uint32_t number,
                   std::initializer_list<std::pair<int, std::uint32_t>> fields,
                   std::size_t min_payload = 0) {
  Bytes payload(1200, 0);
  int bit = 0;
  setbitu(payload.data(), bit, 12, number);
  bit += 12;
  for (const auto& [length, value] : fields) {
    setbitu(payload.data(), bit, length, value);
    bit += length;
  }
  std::size_t length = std::max<std::size_t>((bit + 7) / 8, min_payload);
  Bytes frame{0xD3, static_cast<std::uint8_t>(length >> 8), static_cast<std::uint8_t>(length)};
  frame.insert(frame.end(), payload.begin(), payload.begin() + static_cast<long>(length));
  const std::uint32_t crc = crc24q(frame.data(), static_cast<int>(frame.size()));
  frame.push_back(static_cast<std::uint8_t>(crc >> 16));
  frame.push_back(static_cast<std::uint8_t>(crc >> 8));
  frame.push_back(static_cast<std::uint8_t>(crc));
  return frame;
}

// An MSM message of station 7 at `epoch_ms`, one satellite and one signal; `more` marks that
// further messages of the epoch follow.
inline Bytes msm(std::uint32_t number, std::uint32_t epoch_ms, bool more) {
  return rtcm3(
      number,
      {{12, 7},   {30, epoch_ms}, {1, more ? 1u : 0u}, {3, 0},  {7, 0},           {2, 0}, {2, 0},
       {1, 0},    {3, 0},         {32, 0x80000000},    {32, 0}, {32, 0x80000000}, {1, 1}, {8, 80},
       {10, 100}, {15, 1000},     {22, 2000},          {4, 5},  {1, 0},           {6, 40}});
}

inline Bytes station_1005() {
  return rtcm3(1005, {{12, 7},
                      {6, 0},
                      {4, 8},
                      {32, 0x12345678},
                      {6, 0x05},
                      {2, 0},
                      {32, 0x2345678},
                      {2, 0},
                      {32, 0x3456789},
                      {6, 0}});
}

// Writes an SBF block's CRC: CRC-16 of everything after the CRC field, up to the block length.
inline void seal_sbf(Bytes& block) {
  const std::size_t length = std::min<std::size_t>(
      block.size(), static_cast<std::size_t>(block[6]) | static_cast<std::size_t>(block[7]) << 8);
  if (length < 8) return;
  put<std::uint16_t>(block, 2, crc16(block.data() + 4, static_cast<int>(length - 4)));
}

inline std::string nmea(const std::string& body) {
  unsigned char checksum = 0;
  for (const char c : body) checksum ^= static_cast<unsigned char>(c);
  char tail[8];
  std::snprintf(tail, sizeof tail, "*%02X\r\n", checksum);
  return "$" + body + tail;
}

inline Bytes bytes_of(const std::string& text) { return Bytes(text.begin(), text.end()); }

}  // namespace qz::gnss::test
