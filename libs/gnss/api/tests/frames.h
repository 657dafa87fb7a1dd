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

// An RTCM 2 frame in the six-of-eight form: the two header words (preamble, type, station; z-count,
// sequence, length, health) and `data` words of 24 bits, each word with the parity of the GPS
// navigation message over the last two bits of the word before it.
inline Bytes rtcm2(std::uint32_t type, std::uint32_t station, std::uint32_t z_count,
                   const std::vector<std::uint32_t>& data) {
  std::vector<std::uint32_t> words = {
      0x66u << 16 | (type & 0x3F) << 10 | (station & 0x3FF),
      (z_count & 0x1FFF) << 11 | static_cast<std::uint32_t>(data.size() & 0x1F) << 3};
  words.insert(words.end(), data.begin(), data.end());
  // Bits d1..d24 of the data, d1 first, with D29* and D30* of the word before.
  static constexpr int kParity[6][16] = {{29, 1, 2, 3, 5, 6, 10, 11, 12, 13, 14, 17, 18, 20, 23},
                                         {30, 2, 3, 4, 6, 7, 11, 12, 13, 14, 15, 18, 19, 21, 24},
                                         {29, 1, 3, 4, 5, 7, 8, 12, 13, 14, 15, 16, 19, 20, 22},
                                         {30, 2, 4, 5, 6, 8, 9, 13, 14, 15, 16, 17, 20, 21, 23},
                                         {30, 1, 3, 5, 6, 7, 9, 10, 14, 15, 16, 17, 18, 21, 22, 24},
                                         {29, 3, 5, 6, 8, 9, 10, 11, 13, 15, 19, 22, 23, 24}};
  Bytes frame;
  std::uint32_t d29 = 0, d30 = 0;
  for (const std::uint32_t word : words) {
    const auto d = [word](int i) { return (word >> (24 - i)) & 1u; };
    std::uint32_t sent = (word & 0xFFFFFF) ^ (d30 ? 0xFFFFFF : 0);
    for (const auto& equation : kParity) {
      std::uint32_t bit = equation[0] == 29 ? d29 : d30;
      for (int k = 1; k < 16 && equation[k] != 0; ++k) bit ^= d(equation[k]);
      sent = sent << 1 | bit;
    }
    for (int group = 0; group < 5; ++group) {
      const std::uint32_t six = (sent >> (24 - 6 * group)) & 0x3F;
      std::uint8_t reversed = 0;
      for (int bit = 0; bit < 6; ++bit) reversed |= ((six >> bit) & 1u) << (5 - bit);
      frame.push_back(static_cast<std::uint8_t>(0x40 | reversed));
    }
    d29 = (sent >> 1) & 1u;
    d30 = sent & 1u;
  }
  return frame;
}

// Writes an SBF block's CRC: CRC-16 of everything after the CRC field, up to the block length.
inline void seal_sbf(Bytes& block) {
  const std::size_t length = std::min<std::size_t>(
      block.size(), static_cast<std::size_t>(block[6]) | static_cast<std::size_t>(block[7]) << 8);
  if (length < 8) return;
  put<std::uint16_t>(block, 2, crc16(block.data() + 4, static_cast<int>(length - 4)));
}

// An SBF block: number, then fields at block offsets.
struct Sbf {
  std::uint16_t number;
  Bytes block = Bytes(14);
  std::uint32_t tow = 345600000;
  std::uint16_t week = 2300;

  template <typename T>
  Sbf& at(std::size_t offset, T value) {
    put(block, offset, value);
    return *this;
  }
  Sbf& size(std::size_t n) {
    block.resize(n);
    return *this;
  }
  Bytes bytes(std::int32_t length = -1) const {
    Bytes out = block;
    out[0] = '$';
    out[1] = '@';
    put<std::uint16_t>(out, 4, number);
    put<std::uint16_t>(out, 6,
                       static_cast<std::uint16_t>(length < 0 ? out.size() : std::uint32_t(length)));
    put<std::uint32_t>(out, 8, tow);
    put<std::uint16_t>(out, 12, week);
    seal_sbf(out);
    return out;
  }
};

inline std::string nmea(const std::string& body) {
  unsigned char checksum = 0;
  for (const char c : body) checksum ^= static_cast<unsigned char>(c);
  char tail[8];
  std::snprintf(tail, sizeof tail, "*%02X\r\n", checksum);
  return "$" + body + tail;
}

inline Bytes bytes_of(const std::string& text) { return Bytes(text.begin(), text.end()); }

}  // namespace qz::gnss::test
