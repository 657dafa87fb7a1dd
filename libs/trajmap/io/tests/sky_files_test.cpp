// Sky files: the receiver's "#SKYINFO" epochs and the CRC-framed satellite blocks.
#include "libs/trajmap/io/sky_files.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "tests/support/files.h"

namespace {

using SLAM::PldxFile;
using SLAM::SkyrInfo;

// One epoch as skyFile writes it. The last two fields let a test put a count or a length in the
// file that disagrees with the satellites. A negative value there means the true one, so a
// negative count cannot be written.
struct Epoch {
  std::int64_t whole;
  double fraction;
  std::vector<std::pair<int, int>> satellites;  // number, value byte
  int count_written = -1;                       // the count field, if not the true one
  int length_written = -1;                      // the header length, if not the true one
};

// Writes the epochs to one fixed path and replaces what an earlier call left there, so a test must
// read the file before it calls this again.
std::string skyFile(const std::vector<Epoch>& epochs) {
  const std::string path = "/tmp/sky/test.sky";
  std::filesystem::create_directories("/tmp/sky");
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  for (const Epoch& e : epochs) {
    const auto count =
        static_cast<std::int32_t>(e.count_written >= 0 ? e.count_written : e.satellites.size());
    // The length is 16 plus 12 per satellite, so 40 for two, although 20 bytes of fixed fields
    // precede the entries.
    const int length =
        e.length_written >= 0 ? e.length_written : 16 + 12 * static_cast<int>(e.satellites.size());
    out << "#SKYINFO," << length << "\n";
    out.write(reinterpret_cast<const char*>(&e.whole), 8);
    out.write(reinterpret_cast<const char*>(&e.fraction), 8);
    out.write(reinterpret_cast<const char*>(&count), 4);
    for (const auto& [number, value] : e.satellites) {
      // The first ten bytes count up from 1 so that a read from the wrong offset shows. Bytes 10
      // and 11 carry the number and the value.
      const std::uint8_t entry[12] = {1,
                                      2,
                                      3,
                                      4,
                                      5,
                                      6,
                                      7,
                                      8,
                                      9,
                                      10,
                                      static_cast<std::uint8_t>(number),
                                      static_cast<std::uint8_t>(value)};
      out.write(reinterpret_cast<const char*>(entry), 12);
    }
    // A reader has to get past this text to reach the next epoch.
    out << "tail\n";
  }
  // The stream's destructor flushes and closes the file before the caller can use the path.
  return path;
}

// Bit by bit, as the RTCM 3 standard states it.
std::uint32_t crc24q(const std::vector<std::uint8_t>& bytes) {
  std::uint32_t crc = 0;
  for (const std::uint8_t byte : bytes) {
    // The byte enters at the top of the 24-bit register, so its highest bit is the first to be
    // shifted out.
    crc ^= static_cast<std::uint32_t>(byte) << 16;
    for (int bit = 0; bit < 8; ++bit) {
      crc <<= 1;
      // The polynomial includes bit 24, so the XOR also clears the bit shifted out. The single
      // byte 1 becomes 0x1000000 after eight shifts and ends as 0x864CFB.
      if (crc & 0x1000000) crc ^= 0x1864CFB;
    }
  }
  return crc & 0xFFFFFF;
}

SkyrInfo record(double time, const std::vector<std::pair<int, int>>& satellites) {
  SkyrInfo info;
  info.time = time;
  info.count = static_cast<int>(satellites.size());
  for (std::size_t i = 0; i < satellites.size(); ++i) {
    info.satellites[i].number = static_cast<std::uint8_t>(satellites[i].first);
    info.satellites[i].state = static_cast<std::uint8_t>(satellites[i].second);
  }
  return info;
}

TEST(SkyInfoFile, ReadsEpochs) {
  std::deque<SkyrInfo> records;
  ASSERT_TRUE(SLAM::customSkyInfoFile::readSkyInfoFile(
      skyFile({{1750000000, 0.25, {{3, 1}, {40, 2}}}, {1750000001, 0.5, {}}}), records));
  ASSERT_EQ(records.size(), 2U);
  EXPECT_DOUBLE_EQ(records[0].time, 1750000000.25);
  EXPECT_EQ(records[0].count, 2);
  EXPECT_EQ(records[0].satellites[1].number, 40);
  EXPECT_EQ(records[0].satellites[1].state, 2);
  // Entry byte 7 was written as 8, so `value` starts at the first byte of the entry.
  EXPECT_EQ(records[0].satellites[1].value[7], 8);
  EXPECT_EQ(records[1].count, 0);

  // A file without epochs is a success with no records, whereas a missing file throws.
  std::deque<SkyrInfo> none;
  EXPECT_TRUE(SLAM::customSkyInfoFile::readSkyInfoFile(skyFile({}), none));
  EXPECT_TRUE(none.empty());
}

TEST(SkyInfoFile, RefusesLyingCounts) {
  struct Case {
    const char* name;
    Epoch epoch;
  };
  // Count and length agree for these 218 satellites, so the refusal must come from the record's
  // capacity.
  std::vector<std::pair<int, int>> many(218, {1, 1});
  // The first case claims three satellites where a length of 40 fits two. In the last, -1 selects
  // the true count of 0, and the length of 4 is below the 16 of an epoch without satellites.
  for (const Case& c :
       {Case{"count against header", {1, 0, {{1, 1}, {2, 1}}, 3, 40}},
        Case{"more than a record holds", {1, 0, many}}, Case{"negative", {1, 0, {}, -1, 4}}}) {
    std::deque<SkyrInfo> records;
    EXPECT_THROW(SLAM::customSkyInfoFile::readSkyInfoFile(skyFile({c.epoch}), records),
                 std::runtime_error)
        << c.name;
  }
  std::deque<SkyrInfo> records;
  EXPECT_THROW(SLAM::customSkyInfoFile::readSkyInfoFile("/tmp/sky/none", records),
               std::runtime_error);
}

TEST(PldxFile, BlocksPassAnIndependentCrcCheck) {
  const PldxFile pldx;
  PldxFile::BlockInfo block;
  SkyrInfo info = record(1577836800.5, {{1, 3}, {9, 17}});
  // Entries beyond the count are stale and must not count.
  info.satellites[5].number = 100;
  pldx.convertSkyrInfoToBlockInfo(info, block);
  // From Unix time, subtract 315964800 and add 18 leap seconds: 1261872018 s is 2086 weeks of
  // 604800 s and 259218 s. gpsSec is in milliseconds, which keeps the half second.
  EXPECT_EQ(block.gpsWeek, 2086);
  EXPECT_EQ(block.gpsSec, 259218500U);
  const std::vector<std::uint8_t> frame = pldx.serialize(block);
  ASSERT_EQ(frame.size(), 39U + 2 + 6);
  // Satellite n sets bit n % 8, counted from the highest, in byte 16 + n / 8. Numbers 1 and 9
  // therefore give 0x40 in neighbouring bytes.
  EXPECT_EQ(frame[16], 0x40);
  EXPECT_EQ(frame[17], 0x40);
  // Only the low four bits of a state are kept, in the upper half of the byte: 17 becomes 1.
  EXPECT_EQ(frame[45], 3 * 16);
  EXPECT_EQ(frame[46], 1 * 16);

  std::filesystem::create_directories("/tmp/sky");
  const std::string path = "/tmp/sky/blocks.pldx";
  ASSERT_TRUE(pldx.writePldxFile(path, {info, record(1577836801, {{0, 1}, {5, 2}, {216, 3}})}));
  std::ifstream in(path, std::ios::binary);
  const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
  // The file adds a three-byte CRC to each block, which serialize leaves out. The third satellite
  // makes the second block one byte longer.
  ASSERT_EQ(bytes.size(), (47U + 3) + (48U + 3));
  std::size_t at = 0;
  for (const std::size_t length : {47U, 48U}) {
    const std::vector<std::uint8_t> body(bytes.begin() + at, bytes.begin() + at + length);
    const std::uint32_t crc =
        (bytes[at + length] << 16) | (bytes[at + length + 1] << 8) | bytes[at + length + 2];
    EXPECT_EQ(crc, crc24q(body));
    // The big-endian length field leaves out six bytes of the frame, so it holds 41 for a frame of
    // 47.
    EXPECT_EQ((body[3] << 8 | body[4]) + 6, static_cast<int>(length));
    at += length + 3;
  }
  EXPECT_TRUE(std::filesystem::exists(path + ".txt"));
  EXPECT_FALSE(pldx.writePldxFile("/tmp/sky/missing/folder/blocks", {info}));
  // A card that fills up part-way is a failed write too.
  test::mount_small_disk("/tmp/sky/card", 16 * 1024);
  // A thousand blocks of 50 bytes need 50,000 bytes, about three times the 16 KiB given here.
  EXPECT_FALSE(pldx.writePldxFile("/tmp/sky/card/blocks", std::vector<SkyrInfo>(1000, info)));
}

}  // namespace
