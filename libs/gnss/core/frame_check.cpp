#include "libs/gnss/core/frame_check.h"

#include <array>
#include <chrono>
#include <cstddef>

#include "libs/gnss/common/basics.h"
#include "libs/gnss/core/library.h"
#include "libs/gnss/core/log.h"

namespace qz::gnss {
namespace {

constexpr std::int64_t kLogIntervalMs = 1000;  // one line per kind at most this often
constexpr std::uint32_t kRtcm2WordBytes = 5;
constexpr std::uint8_t kRtcm2Preamble = 0x66;
constexpr std::uint8_t kEtx = 0x03;  // the end byte of CMR and Trimble packets

static_assert(static_cast<std::size_t>(FrameCheck::kCount) <= FrameCheckState::kKinds);

// The checksum's two characters are hexadecimal digits; receivers write them in upper case, a few
// in lower.
int hex_digit(std::uint8_t c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// "$", the characters checked, "*", two digits, then the line end. The characters checked are
// printable and hold no other "$" or "*": a sentence whose end was damaged, read on to the end of
// the next one, is refused whatever its sum.
bool nmea_intact(const std::uint8_t* sentence, std::uint32_t length) {
  if (length < 6 || sentence[0] != '$' || sentence[length - 5] != '*') return false;
  std::uint8_t sum = 0;
  for (std::uint32_t i = 1; i < length - 5; ++i) {
    const std::uint8_t c = sentence[i];
    if (c < 0x20 || c > 0x7E || c == '$' || c == '*') return false;
    sum ^= c;
  }
  const int high = hex_digit(sentence[length - 4]);
  const int low = hex_digit(sentence[length - 3]);
  return high >= 0 && low >= 0 && sum == ((high << 4) | low);
}

bool rtcm3_intact(const std::uint8_t* frame, std::uint32_t length) {
  if (length < 6) return false;
  const std::uint32_t carried = getbitu(frame, static_cast<int>(length - 3) * 8, 24);
  return crc24q(frame, static_cast<int>(length - 3)) == carried;
}

// The six bits of a byte of the six-of-eight form, first bit first.
std::uint32_t rtcm2_bits(std::uint8_t byte) {
  std::uint32_t bits = 0;
  for (int bit = 0; bit < 6; ++bit) bits |= ((byte >> bit) & 1u) << (5 - bit);
  return bits;
}

// Every word's parity, each over the last two bits of the word before it. Those of the word
// before the frame are unknown: the first word must hold the preamble under one of them.
bool rtcm2_intact(const std::uint8_t* frame, std::uint32_t length) {
  if (length < 2 * kRtcm2WordBytes || length % kRtcm2WordBytes != 0) return false;
  std::uint32_t previous = 0;
  for (std::uint32_t at = 0; at < length; at += kRtcm2WordBytes) {
    std::uint32_t word = 0;
    for (std::uint32_t i = 0; i < kRtcm2WordBytes; ++i) {
      const std::uint8_t byte = frame[at + i];
      if ((byte & 0xC0) != 0x40) return false;
      word = (word << 6) | rtcm2_bits(byte);
    }
    unsigned char data[3];
    if (at == 0) {
      bool found = false;
      for (std::uint32_t before = 0; before < 4 && !found; ++before) {
        found = decode_word((before << 30) | word, data) == 1 && data[0] == kRtcm2Preamble;
      }
      if (!found) return false;
    } else if (decode_word(((previous & 3u) << 30) | word, data) != 1) {
      return false;
    }
    previous = word;
  }
  return true;
}

// STX, status, type, length, data, the sum, ETX. A packet whose end byte is not ETX was cut or
// damaged, whatever its sum says.
bool sum8_intact(const std::uint8_t* packet, std::uint32_t length) {
  if (length < 6) return false;
  const std::uint32_t data = packet[3];
  if (length < data + 6 || packet[data + 5] != kEtx) return false;
  std::uint8_t sum = 0;
  for (std::uint32_t i = 1; i <= data + 3; ++i) sum = static_cast<std::uint8_t>(sum + packet[i]);
  return sum == packet[data + 4];
}

std::uint32_t little_endian(const std::uint8_t* bytes, int count) {
  std::uint32_t value = 0;
  for (int i = count - 1; i >= 0; --i) value = (value << 8) | bytes[i];
  return value;
}

bool crc32_intact(const std::uint8_t* frame, std::uint32_t length) {
  if (length < 4) return false;
  return crc32(frame, static_cast<int>(length - 4)) == little_endian(frame + length - 4, 4);
}

bool sbf_intact(const std::uint8_t* block, std::uint32_t length) {
  if (length < 8) return false;
  return crc16(block + 4, static_cast<int>(length - 4)) == little_endian(block + 2, 2);
}

bool check(FrameCheck kind, const std::uint8_t* frame, std::uint32_t length) {
  switch (kind) {
    case FrameCheck::kNmea:
      return nmea_intact(frame, length);
    case FrameCheck::kRtcm3:
      return rtcm3_intact(frame, length);
    case FrameCheck::kRtcm2:
      return rtcm2_intact(frame, length);
    case FrameCheck::kSum8:
      return sum8_intact(frame, length);
    case FrameCheck::kCrc32:
      return crc32_intact(frame, length);
    case FrameCheck::kSbf:
      return sbf_intact(frame, length);
    case FrameCheck::kCount:
      break;
  }
  return false;
}

std::int64_t steady_ms() {
  const auto now = std::chrono::steady_clock::now().time_since_epoch();
  return std::chrono::duration_cast<std::chrono::milliseconds>(now).count();
}

void count_failure(FrameCheck kind) {
  FrameCheckState& state = library().checks;
  const auto k = static_cast<std::size_t>(kind);
  ++state.failures[k];
  const std::int64_t now = steady_ms();
  if (state.logged_at_ms[k] != 0 && now - state.logged_at_ms[k] < kLogIntervalMs) return;
  GNSS_LOG(kLogWarn, "%s check failed: %llu since the last report, %llu in all\n",
           frame_check_name(kind),
           static_cast<unsigned long long>(state.failures[k] - state.logged_failures[k]),
           static_cast<unsigned long long>(state.failures[k]));
  state.logged_at_ms[k] = now;
  state.logged_failures[k] = state.failures[k];
}

}  // namespace

bool frame_intact(FrameCheck kind, const std::uint8_t* frame, std::uint32_t length) {
  if (frame != nullptr && check(kind, frame, length)) return true;
  if (kind < FrameCheck::kCount) count_failure(kind);
  return false;
}

std::uint64_t frame_check_failures(FrameCheck kind) {
  if (kind >= FrameCheck::kCount) return 0;
  return library().checks.failures[static_cast<std::size_t>(kind)];
}

const char* frame_check_name(FrameCheck kind) {
  constexpr std::array<const char*, static_cast<std::size_t>(FrameCheck::kCount)> kNames = {
      "nmea", "rtcm3", "rtcm2", "sum8", "crc32", "sbf"};
  return kind < FrameCheck::kCount ? kNames[static_cast<std::size_t>(kind)] : "unknown";
}

}  // namespace qz::gnss
