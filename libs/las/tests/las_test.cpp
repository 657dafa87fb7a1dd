/*
 * Writes files with Writer and reads them back with Reader: in every format, on a disk too small
 * for them, and after cutting them short or changing single bytes. write_line makes the file for
 * each test. Its last point is not a number, so the expected sizes, counts and bounds also show
 * that such a point is left out.
 */
#include <gmock/gmock.h>

#include <cmath>

#include "libs/las/reader.h"
#include "libs/las/writer.h"
#include "tests/support/files.h"

namespace las {
namespace {

using testing::DoubleNear;
using testing::Pointwise;

bool write_line(const std::string& path, Format format, int count) {
  // The offset makes the first x a negative step, -2654.4, which must round to -2654 and read back
  // as 12.346.
  auto writer = Writer::create(path, format, {15, 0, 0});
  if (!writer) return false;
  for (int i = 0; i < count; ++i) writer->write({{12.3456 + i, -1, 2}, 100.0 + i, 7, 8, {1, 2, 3}});
  writer->write({{NAN, 0, 0}});
  return writer->finish();
}

TEST(Las, EveryFormatReadsBack) {
  const std::pair<Format, std::size_t> formats[] = {
      {{false, false}, 20}, {{true, false}, 28}, {{false, true}, 26}, {{true, true}, 34}};
  for (const auto& [format, record_size] : formats) {
    // More points than the 8192 the writer buffers, so that both a full buffer and a remainder are
    // written.
    ASSERT_TRUE(write_line("/tmp/a.las", format, 10000));
    EXPECT_EQ(std::filesystem::file_size("/tmp/a.las"), 227 + 10000 * record_size);

    auto reader = Reader::open("/tmp/a.las");
    ASSERT_TRUE(reader);
    EXPECT_THAT(reader->header().min, Pointwise(DoubleNear(1e-9), Vector{12.346, -1, 2}));
    EXPECT_THAT(reader->header().max, Pointwise(DoubleNear(1e-9), Vector{10011.346, -1, 2}));
    Point last;
    while (const auto point = reader->read()) last = *point;
    // Exact equality holds because the bounds and the points are computed from the same whole
    // steps.
    EXPECT_EQ(last.position, reader->header().max);
    EXPECT_EQ(last.time, format.has_time ? 10099 : 0);
    EXPECT_EQ(last.rgb[2], format.has_color ? 3 : 0);
    EXPECT_EQ(last.intensity, 7);
    EXPECT_EQ(last.source_id, 8);
  }
}

TEST(Las, FailedWritesAreReportedAndLeaveNoFile) {
  test::mount_small_disk("/tmp/card", 8192);
  // 250 points make 227 + 250 * 34 = 8727 bytes, just over 8192, and leave the buffer only in
  // finish. 50000 fill the buffer six times before that.
  for (const int count : {250, 50000}) {
    EXPECT_FALSE(write_line("/tmp/card/a.las", {}, count));
    EXPECT_TRUE(std::filesystem::is_empty("/tmp/card"));
  }
  EXPECT_FALSE(write_line("/tmp/missing/a.las", {}, 1));
}

TEST(Las, DamagedFilesGiveNoMoreThanTheyHold) {
  ASSERT_TRUE(write_line("/tmp/a.las", {}, 3));
  const std::string whole = test::read_file("/tmp/a.las");
  for (std::size_t at = 0; at < whole.size(); ++at) {
    test::write_file("/tmp/b.las", whole.substr(0, at));
    const auto cut = Reader::open("/tmp/b.las");
    // A whole header is enough to open a file, even with no points behind it.
    ASSERT_EQ(cut.has_value(), at >= 227);
    EXPECT_TRUE(!cut || cut->header().point_count == (at - 227) / 34);

    for (const char byte : {'\0', '\xff'}) {
      test::write_file("/tmp/b.las", std::string(whole).replace(at, 1, 1, byte));
      auto damaged = Reader::open("/tmp/b.las");
      if (!damaged) continue;
      EXPECT_LE(damaged->header().point_count, 3u);
      for (unsigned i = 0; i < damaged->header().point_count; ++i) EXPECT_TRUE(damaged->read());
    }
  }
}

}  // namespace
}  // namespace las
