#include <gmock/gmock.h>

#include <numeric>
#include <random>

#include "framework/util/checksum.h"
#include "framework/util/clock.h"
#include "framework/util/md5.h"
#include "framework/util/nmea.h"
#include "framework/util/ring_buf.h"
#include "framework/util/text.h"

namespace qz {
namespace {

using ::testing::ElementsAre;

std::string sentence_of(const std::string& body) {
  return format("$%s*%02X\r\n", body.c_str(), nmea_checksum(body));
}

std::string rmc(const std::string& time, const std::string& status, const std::string& date) {
  return sentence_of("GNRMC," + time + "," + status + ",3110.0,N,12130.0,E,0,0," + date + ",,,A");
}

TEST(Checksums, MatchThePublishedCheckValues) {
  const ByteView digits = bytes_of("123456789");
  EXPECT_EQ(crc32_zip(digits), 0xCBF43926);
  EXPECT_EQ(crc32_zip({}, crc32_zip(digits.subspan(4), crc32_zip(digits.first(4)))), 0xCBF43926);
  EXPECT_EQ(crc32_plain(digits), 0x2DFD2D88);
  EXPECT_EQ(qz_platform_calculate_crc16(digits), 0x31C3);

  md5_context context;
  EXPECT_EQ(to_hex(md5_finish(context)), "d41d8cd98f00b204e9800998ecf8427e");
  md5_update(context, bytes_of("a"));
  md5_update(context, bytes_of("bc"));
  EXPECT_EQ(to_hex(md5_finish(context)), "900150983cd24fb0d6963f7d28e17f72");
}

TEST(Bytes, AReadPastTheEndGivesZerosAndIsRemembered) {
  Bytes bytes;
  BigEndianWriter(bytes).write<std::uint16_t>(0x0102).text("abc", 4).write<float>(1.5F);
  EXPECT_THAT(bytes, ElementsAre(1, 2, 'a', 'b', 'c', 0, 0x3F, 0xC0, 0, 0));

  LittleEndianReader reader(bytes);
  EXPECT_EQ(reader.read<std::uint16_t>(), 0x0201);
  EXPECT_EQ(reader.text(4), "abc");
  EXPECT_TRUE(reader.ok());
  EXPECT_EQ(reader.read<double>(), 0);
  EXPECT_EQ(reader.read<std::uint8_t>(), 0);
  EXPECT_FALSE(reader.ok());
}

TEST(Rings, WrapAroundAndRefuseWhatDoesNotFit) {
  ring_buf ring(7);
  Bytes in(5), out(8);
  for (std::uint8_t first = 0; first < 40; first += 5) {
    std::iota(in.begin(), in.end(), first);
    ASSERT_EQ(ring.add(in), kOk);
    ASSERT_EQ(ring.add(Bytes(3)), kErrFailed);
    ASSERT_EQ(ring.take(out), 5);
    ASSERT_EQ(Bytes(out.begin(), out.begin() + 5), in);
  }

  ring_buf_cell<int> cells(2);
  cells.add(1);
  cells.add(2);
  EXPECT_EQ(cells.add(3), kErrFailed);
  cells.remove();
  cells.add(4);
  cells.remove();
  EXPECT_EQ(cells.get(), 4);
  cells.remove(9);
  EXPECT_EQ(cells.get(), std::nullopt);
}

TEST(Nmea, FindsEveryGoodSentenceAmongNoise) {
  const std::string good = rmc("123456.00", "A", "290224");
  std::string damaged = good;
  damaged[10] ^= 1;
  const std::string too_short = sentence_of("GNTXT,1");
  const std::string too_long = sentence_of("GNTXT," + std::string(115, 'x'));

  std::mt19937 random(1);
  nmea_frame frame;
  int found = 0;
  for (int round = 0; round < 2000; ++round) {
    std::string noise(random() % 1000, '\0');
    for (char& byte : noise) byte = static_cast<char>(random());
    for (const char byte : damaged + too_short + too_long + noise + good) {
      if (!nmea_recv_frame(frame, byte)) continue;
      ASSERT_EQ(frame.sentence(), good);
      ++found;
    }
  }
  EXPECT_EQ(found, 2000);
}

TEST(Nmea, FieldsAndTimesAreReadAsUtcInAnyTimeZone) {
  setenv("TZ", "CST-8", 1);
  tzset();
  const std::string sentence = rmc("123456.00", "A", "290224");
  EXPECT_TRUE(nmea_tag_match(sentence, "RMC"));
  EXPECT_FALSE(nmea_tag_match(sentence, "1234"));
  EXPECT_EQ(nmea_get_field_with_index(sentence, 1), "A");
  EXPECT_EQ(nmea_get_field_with_index(sentence, 0, 9), std::nullopt);
  EXPECT_EQ(nmea_get_field_with_index(sentence, 9), std::nullopt);
  EXPECT_EQ(nmea_get_field_with_index(sentence, 11), std::nullopt);

  EXPECT_EQ(nmea_rmc_get_time(sentence, false), 1709210096);
  EXPECT_EQ(nmea_rmc_get_time(rmc("123456.00", "V", "290224"), true), 1709210096);
  for (const auto& bad : {rmc("123456.00", "V", "290224"), rmc("123456", "A", "290224"),
                          rmc("12x456.00", "A", "290224"), rmc("123456.00", "A", "000000")}) {
    EXPECT_EQ(nmea_rmc_get_time(bad, false), std::nullopt) << bad;
  }
  EXPECT_EQ(format_utc_time("%F %T", gpstime_to_unix({.week = 2300})), "2024-02-03 23:59:42");
  EXPECT_EQ(gpstime_to_utctime({.week = 2300}).hour, 7);
}

}  // namespace
}  // namespace qz
