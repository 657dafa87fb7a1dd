/*
 * Reads satellite epochs from files that mix text headers with binary bodies, and writes such
 * records out as framed binary blocks with a text listing. On the way out a record becomes a
 * BlockInfo, then a byte frame, then a checksum over that frame. The block's length field is
 * derived from the number of bits set in its mask, and serialize relies on the two agreeing.
 * Reading reports errors by throwing, writing by returning false.
 */
#include "libs/trajmap/io/sky_files.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <stdexcept>

#include "libs/trajmap/core/log.h"

namespace SLAM {

namespace {

constexpr std::size_t kLineLength = 64;
constexpr int kEntryBytes = 12;
constexpr int kHeaderLength = 16;
constexpr std::uint16_t kMessageId = 24148;
// GPS time starts on 6 January 1980, Unix second 315964800, and the 18 is the leap seconds by
// which it runs ahead of UTC.
constexpr double kUnixToGps = 18 - 315964800.0;
constexpr double kWeekSeconds = 604800;
constexpr int kMaskBytes = 29;

// An empty first text skips the log, so that failure is only thrown.
[[noreturn]] void fail(const std::string& logged, const std::string& thrown) {
  if (!logged.empty()) SLAM_LOG_ERROR << logged;
  throw std::runtime_error(thrown);
}

// Copies raw bytes, so the file's byte order must be the machine's own.
template <typename T>
bool readValue(std::ifstream& in, T& value) {
  return static_cast<bool>(in.read(reinterpret_cast<char*>(&value), sizeof value));
}

// Most significant byte first: 24148 is 0x5E54 and goes out as 0x5E, 0x54.
void putBig(std::vector<std::uint8_t>& frame, std::size_t at, std::uint64_t value, int bytes) {
  for (int i = 0; i < bytes; ++i)
    frame[at + i] = static_cast<std::uint8_t>(value >> (8 * (bytes - 1 - i)));
}

}  // namespace

bool customSkyInfoFile::readSkyInfoFile(const std::string& path, std::deque<SkyrInfo>& records) {
  std::ifstream in(path, std::ios::binary);
  if (!in) fail("Open failure: " + path, "Open failure: " + path);
  while (true) {
    char line[kLineLength] = {};
    // When nothing follows the last record, getline fails and this is the normal end of the loop.
    if (!in.getline(line, kLineLength)) break;
    int length = 0;
    if (std::sscanf(line, "#SKYINFO,%d", &length) != 1) {
      fail(std::string("Invalid header format: ") + line,
           std::string("Invalid header format:") + line);
    }
    std::int64_t whole = 0;
    double fraction = 0;
    if (!readValue(in, whole) || !readValue(in, fraction)) fail("", "The timestamp read failed");
    SkyrInfo record;
    record.time = static_cast<double>(whole) + fraction;
    // A header length of 256 means (256 - 16) / 12 = 20 entries. The body's own count must agree
    // before any entry is read.
    const int expected = (length - kHeaderLength) / kEntryBytes;
    std::int32_t count = 0;
    if (!readValue(in, count) || count != expected) {
      fail("The number of satellites does not match the header: " + std::to_string(expected) +
               " != " + std::to_string(count),
           "The number of satellites does not match the header");
    }
    // A record holds at most 217 entries; a larger count would overrun it.
    if (count < 0 || count > static_cast<int>(record.satellites.size())) {
      fail("The number of satellites is out of range: " + std::to_string(count),
           "The number of satellites is out of range");
    }
    record.count = count;
    for (int i = 0; i < count; ++i) {
      SkyrInfo::Satellite& satellite = record.satellites[i];
      const bool read = in.read(reinterpret_cast<char*>(satellite.value), 8) &&
                        in.read(reinterpret_cast<char*>(satellite.extra), 2) &&
                        readValue(in, satellite.number) && readValue(in, satellite.state);
      if (!read) fail("Satellite data is incomplete", "Satellite data is incomplete");
    }
    char rest[kLineLength] = {};
    // Consumes the line end after the binary body, so that the next getline starts at a header.
    in.getline(rest, kLineLength);
    if (in.fail() && !in.eof()) in.clear();  // a tail longer than a line is cut there
    // Only complete records get here. The last one is kept even if the file ends without a
    // newline, and the eof test then leaves the loop.
    records.push_back(record);
    if (in.eof()) break;
  }
  return true;
}

void PldxFile::convertSkyrInfoToBlockInfo(const SkyrInfo& record, BlockInfo& block) const {
  // Clears mask bits and values left by an earlier use of the block.
  block = BlockInfo{};
  block.msgHead = sync_;
  block.msgBroadType = 0;
  block.msgID = kMessageId;
  block.pldxVersion = 0;
  const double gps = record.time + kUnixToGps;
  const auto week = static_cast<std::uint32_t>(gps / kWeekSeconds);
  block.gpsWeek = static_cast<std::uint16_t>(week % 65536);
  // Despite its name, gpsSec holds milliseconds into the week. For gps = 1300000000.5 the week is
  // 2149, which began at 1299715200, so the field is 284800500.
  block.gpsSec = static_cast<std::uint32_t>((gps - block.gpsWeek * kWeekSeconds) * 1000);
  const int count = std::clamp(record.count, 0, static_cast<int>(record.satellites.size()));
  int present = 0;
  for (int i = 0; i < count; ++i) {
    const SkyrInfo::Satellite& satellite = record.satellites[i];
    const int n = satellite.number;
    // Satellites numbered above 216 are left out, so a block may hold fewer than the record.
    if (n > kMaxSatelliteNumber) continue;
    std::uint8_t& byte = block.satelliteMask[n / 8];
    // Number 10 lands in byte 1 as bit 5, value 0x20.
    const std::uint8_t bit = static_cast<std::uint8_t>(1U << (7 - n % 8));
    // A repeated number is counted once and its last state wins. The count must equal the number
    // of set bits, since serialize emits one value per bit.
    if ((byte & bit) == 0) ++present;
    byte |= bit;
    // The low four bits of the state move to the upper half of the byte: 35 becomes 3 * 16 = 48.
    block.values[n] = static_cast<std::uint8_t>((satellite.state % 16) * 16);
  }
  // With 20 satellites this is 59. The frame then has 59 + 6 = 65 bytes: 45 fixed ones and 20
  // values.
  block.msgLength = static_cast<std::uint16_t>(fixedLength_ + present);
}

void PldxFile::calculateCRC24Q(const std::uint8_t* data, std::size_t length, std::uint8_t out[3]) {
  // Built on the first call and shared afterwards. Each entry is the CRC of one byte value, so the
  // loop below handles a byte per step instead of a bit.
  static const auto table = [] {
    std::array<std::uint32_t, 256> entries{};
    for (std::uint32_t i = 0; i < 256; ++i) {
      std::uint32_t crc = i << 16;
      for (int bit = 0; bit < 8; ++bit) {
        crc <<= 1;
        // The polynomial includes bit 24, so the XOR also clears the bit just shifted out of the
        // 24-bit register.
        if (crc & 0x1000000) crc ^= 0x1864CFB;
      }
      entries[i] = crc & 0xFFFFFF;
    }
    return entries;
  }();
  std::uint32_t crc = 0;
  for (std::size_t i = 0; i < length; ++i) {
    crc = ((crc << 8) & 0xFFFFFF) ^ table[((crc >> 16) ^ data[i]) & 0xFF];
  }
  out[0] = static_cast<std::uint8_t>(crc >> 16);
  out[1] = static_cast<std::uint8_t>(crc >> 8);
  out[2] = static_cast<std::uint8_t>(crc);
}

std::vector<std::uint8_t> PldxFile::serialize(const BlockInfo& block) const {
  // msgLength must be at least 39, or the fixed part written below would not fit in the frame.
  std::vector<std::uint8_t> frame(block.msgLength + frameOverhead_, 0);
  std::copy(block.msgHead.begin(), block.msgHead.end(), frame.begin());
  putBig(frame, 3, block.msgLength, 2);
  frame[5] = block.msgBroadType;
  putBig(frame, 6, block.msgID, 2);
  putBig(frame, 8, block.pldxVersion, 2);
  putBig(frame, 10, block.gpsWeek, 2);
  putBig(frame, 12, block.gpsSec, 4);
  std::copy(block.satelliteMask.begin(), block.satelliteMask.begin() + kMaskBytes,
            frame.begin() + 16);
  std::size_t at = 16 + kMaskBytes;
  // Values follow in ascending satellite number, with no numbers of their own: a reader matches
  // them to the mask bits by order. The size test stops the loop if the mask has more bits than
  // msgLength allows for.
  for (int n = 0; n < kValueSlots && at < frame.size(); ++n) {
    if (n / 8 < kMaskBytes && (block.satelliteMask[n / 8] & (1U << (7 - n % 8)))) {
      frame[at++] = block.values[n];
    }
  }
  return frame;
}

bool PldxFile::writePldxFile(const std::string& path, const std::vector<SkyrInfo>& records) const {
  std::ofstream binary(path, std::ios::binary | std::ios::trunc);
  std::ofstream text(path + ".txt", std::ios::trunc);
  if (!binary || !text) {
    SLAM_LOG_ERROR << "Failed to open the sky block files: " << path;
    return false;
  }
  for (const SkyrInfo& record : records) {
    BlockInfo block;
    convertSkyrInfoToBlockInfo(record, block);
    const std::vector<std::uint8_t> frame = serialize(block);
    text << "msgHead: ";
    for (const std::uint8_t byte : block.msgHead) text << int{byte} << ' ';
    text << "msgLength: " << block.msgLength << ' ' << "msgBroadType: " << int{block.msgBroadType}
         << ' ' << "msgID: " << block.msgID << ' ' << "pldxVersion: " << block.pldxVersion << ' '
         << "gpsWeek: " << block.gpsWeek << ' ' << "gpsSec: " << block.gpsSec << ' '
         << "satelliteMaskAndReserved: ";
    for (int n = 0; n < kMaskBytes * 8; ++n) {
      if (block.satelliteMask[n / 8] & (1U << (7 - n % 8))) {
        text << n << ' ';
      } else {
        text << "0 ";
      }
    }
    text << "blockTypeAndRates: ";
    // What lies beyond the 45 fixed bytes is one value per satellite, so this is also the
    // satellite count.
    const std::size_t values = frame.size() - 16 - kMaskBytes;
    for (std::size_t i = 0; i < values; ++i) text << int{frame[16 + kMaskBytes + i]} << ' ';
    text << "Sat num: " << values << '\n' << std::flush;
    std::uint8_t crc[3];
    // The checksum covers the whole frame, sync bytes included, and is written after it without
    // being counted in the frame's size.
    calculateCRC24Q(frame.data(), frame.size(), crc);
    binary.write(reinterpret_cast<const char*>(frame.data()),
                 static_cast<std::streamsize>(frame.size()));
    binary.write(reinterpret_cast<const char*>(crc), 3);
  }
  // Closing flushes the buffers, so a write error may first show here. The streams are therefore
  // tested after it.
  binary.close();
  text.close();
  if (!binary || !text) {
    SLAM_LOG_ERROR << "Failed to write the sky block files: " << path;
    return false;
  }
  return true;
}

}  // namespace SLAM
