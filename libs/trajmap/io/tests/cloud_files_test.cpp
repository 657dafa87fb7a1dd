/*
 * Exercises LasFileIO by writing generated clouds and reading them back, both with its own reader
 * and with a separate JavaScript one. The cases cover coordinates and attributes, file numbering,
 * the JSON summary, non-finite points, a full disk and damaged files. The tests work on fixed
 * paths under /tmp, and several share /tmp/map, so they must not run at the same time. Each makes
 * its own writer, whose numbering starts again at Cloud.las.
 */
#include <gtest/gtest.h>
#include <json/json.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <limits>
#include <random>
#include <sstream>

#include "libs/file_io/little_endian.h"
#include "libs/trajmap/core/log.h"
#include "libs/trajmap/io/las_file_io.h"
#include "tests/support/files.h"

namespace SLAM {
namespace {

// A map piece far from the origin, as map generation writes one: east, north, up in metres.
ColorCloud mapCloud(std::size_t count, std::uint32_t seed = 1) {
  // The same seed gives the same cloud, so a test can compare against the points it generated.
  std::mt19937 random(seed);
  std::uniform_real_distribution<float> metres(-300, 300);
  ColorCloud cloud;
  for (std::size_t i = 0; i < count; ++i) {
    PointXYZIRTRGB point;
    point.getVector3fMap() << 1000 + metres(random), -2000 + metres(random), metres(random) / 30;
    point.r = random() % 256;
    point.g = random() % 256;
    point.b = random() % 256;
    point.a = 255;
    point.intensity = static_cast<float>(random() % 256);
    // Points are 0.1 ms apart. A double near 1.8e9 resolves about 0.24 microseconds, so the times
    // stay distinct.
    point.time = 1'798'761'600 + i * 1e-4;
    cloud.push_back(point);
  }
  return cloud;
}

// Gathers the text of error records, so that a test can look for a file name in them.
struct Errors : IAppender {
  void write(const LogRecord& record) override {
    if (record.severity == Severity::Error) lines += record.message;
  }
  std::string lines;
};

// An independent reader's view of a LAS file: count, bounds and per point the coordinates, time,
// colour and intensity. Times come from the points' records at the offset that the standard gives,
// at the place and stride that the reader found.
struct Independent {
  std::size_t count = 0;
  double bounds[6] = {};  // minima, then maxima
  // Eight per point, in this order: x, y, z, time, red, green, blue, intensity.
  std::vector<double> values;
};

// Runs a Node script that prints the count, the six bounds and the points as plain numbers. The
// path is pasted into a single-quoted JavaScript string, so it must not contain a quote or a
// backslash. If parsing fails, the script prints a word instead of the count, which reads as 0 and
// fails the caller's count check.
Independent readIndependently(const std::string& path) {
  const std::string script =
      "const fs = require('fs');"
      "const {parse} = require('@loaders.gl/core');"
      "const {LASLoader} = require('@loaders.gl/las');"
      "(async () => {"
      "  const bytes = fs.readFileSync('" +
      path +
      "');"
      "  const buffer = bytes.buffer.slice(bytes.byteOffset, bytes.byteOffset + bytes.length);"
      "  const mesh = await parse(buffer, LASLoader, {las: {fp64: true, colorDepth: 8}, worker: "
      "false});"
      "  const h = mesh.loaderData, n = mesh.header.vertexCount, a = mesh.attributes;"
      "  const view = new DataView(buffer);"
      "  const out = [n, ...h.mins, ...h.maxs];"
      "  for (let i = 0; i < n; ++i) {"
      "    out.push(...a.POSITION.value.slice(3 * i, 3 * i + 3));"
      "    out.push(view.getFloat64(h.pointsOffset + i * h.pointsStructSize + 20, true));"
      "    out.push(...a.COLOR_0.value.slice(4 * i, 4 * i + 3), a.intensity.value[i]);"
      "  }"
      "  console.log(out.map(v => String(v)).join(' '));"
      "})().catch(e => { console.log('failed', e.message); });";
  test::write_file("/tmp/read_las.js", script);
  // NODE_PATH lets a script that lives in /tmp find the modules of the checkout.
  std::istringstream output(
      test::output_of("NODE_PATH=$QZ_CHECKOUT/node_modules node /tmp/read_las.js"));
  Independent seen;
  double count = 0;
  output >> count;
  seen.count = static_cast<std::size_t>(count);
  for (double& bound : seen.bounds) output >> bound;
  for (double value; output >> value;) seen.values.push_back(value);
  return seen;
}

TEST(LasFileIO, AnIndependentReaderSeesWhatWasWritten) {
  const ColorCloud cloud = mapCloud(3000);
  LasFileIO writer(LasFileIO::LAS, LasFileIO::COLOR, LasFileIO::POINT_TIME, nullptr, nullptr);
  std::filesystem::create_directories("/tmp/map");
  ASSERT_TRUE(writer.writeLas("/tmp/map", cloud));

  const Independent seen = readIndependently("/tmp/map/Cloud.las");
  ASSERT_EQ(seen.count, cloud.size());
  // Must hold before the loop, which indexes eight values per point without further checks.
  ASSERT_EQ(seen.values.size(), 8 * cloud.size());
  // A default box is empty, so the first extend sets both corners.
  Eigen::AlignedBox3d bounds;
  for (std::size_t i = 0; i < cloud.size(); ++i) {
    const PointXYZIRTRGB& point = cloud[i];
    const double* value = &seen.values[8 * i];
    bounds.extend(point.getVector3fMap().cast<double>());
    // Half a millimetre is the most that rounding to whole millimetres can move a coordinate; the
    // extra 1e-9 allows for floating-point error.
    for (int axis = 0; axis < 3; ++axis)
      EXPECT_NEAR(value[axis], point.data[axis], 5e-4 + 1e-9) << i;
    EXPECT_NEAR(value[3], point.time, 1e-6);
    EXPECT_EQ(value[4], point.r);
    EXPECT_EQ(value[5], point.g);
    EXPECT_EQ(value[6], point.b);
    EXPECT_EQ(value[7], point.intensity);
  }
  for (int axis = 0; axis < 3; ++axis) {
    EXPECT_NEAR(seen.bounds[axis], bounds.min()[axis], 5e-4);
    EXPECT_NEAR(seen.bounds[3 + axis], bounds.max()[axis], 5e-4);
  }
}

TEST(LasFileIO, NumbersItsFilesAndSumsThemUp) {
  std::filesystem::create_directories("/tmp/map");
  LasFileIO writer(LasFileIO::LAS, LasFileIO::NO_COLOR, LasFileIO::POINT_TIME, nullptr, nullptr);
  const ColorCloud first = mapCloud(100, 1), second = mapCloud(50, 2);
  ASSERT_TRUE(writer.writeLas("/tmp/map", first));
  // An empty cloud is refused and uses up no number: the next file is part 1, and no part 2
  // appears.
  EXPECT_FALSE(writer.writeLas("/tmp/map", ColorCloud()));
  ASSERT_TRUE(writer.writeLas("/tmp/map", second));
  EXPECT_TRUE(std::filesystem::exists("/tmp/map/Cloud_part1.las"));
  EXPECT_FALSE(std::filesystem::exists("/tmp/map/Cloud_part2.las"));
  ASSERT_TRUE(writer.writeCloudInfoJson("/tmp/map", "1.0", 0.05, 12.5));

  Json::Value info;
  std::istringstream(test::read_file("/tmp/map/cloudInfo.json")) >> info;
  // 100 + 50 points, summed over both files.
  EXPECT_EQ(info["pointCount"].asUInt64(), 150u);
  EXPECT_EQ(info["startTime"].asDouble(), first.front().time);
  // Both clouds start at the same time, but the first runs to 9.9 ms and the second only to 4.9
  // ms. The end is thus the latest time seen, not that of the last file.
  EXPECT_EQ(info["endTime"].asDouble(), first.back().time);
  EXPECT_EQ(info["pointColor"].asInt(), 0);

  ColorCloud back;
  ASSERT_TRUE(LasFileIO::readLasXYZIRTRGB("/tmp/map/Cloud_part1.las", back));
  ASSERT_EQ(back.size(), 50u);
  EXPECT_NEAR(back[7].x, second[7].x, 5e-4);
  // Time must survive exactly, whereas coordinates may be rounded.
  EXPECT_EQ(back[7].time, second[7].time);
  EXPECT_EQ(back[7].intensity, second[7].intensity);

  // A writer set to LAZ must refuse the same cloud that was accepted as LAS.
  EXPECT_FALSE(LasFileIO(LasFileIO::LAZ, LasFileIO::COLOR, LasFileIO::POINT_TIME, nullptr, nullptr)
                   .writeLas("/tmp/map", first));
}

// Points with a NaN or infinite coordinate must be left out of the file and out of the summary's
// count alike. One bad axis is enough, which is why three of the points spoil a different axis
// each and the fourth spoils all of them.
TEST(LasFileIO, CountsThePointsThatTheFilesHold) {
  std::filesystem::create_directories("/tmp/map");
  LasFileIO writer(LasFileIO::LAS, LasFileIO::COLOR, LasFileIO::POINT_TIME, nullptr, nullptr);
  ColorCloud cloud = mapCloud(100);
  constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
  constexpr float kInfinity = std::numeric_limits<float>::infinity();
  cloud[3].x = kNaN;
  cloud[40].y = -kInfinity;
  cloud[41].z = kInfinity;
  cloud[99].getVector3fMap().setConstant(kNaN);
  ASSERT_TRUE(writer.writeLas("/tmp/map", cloud));
  ASSERT_TRUE(writer.writeLas("/tmp/map", mapCloud(10)));
  ASSERT_TRUE(writer.writeCloudInfoJson("/tmp/map", "1.0", 0.05, 0));

  std::size_t held = 0;
  for (const char* name : {"/tmp/map/Cloud.las", "/tmp/map/Cloud_part1.las"}) {
    ColorCloud back;
    ASSERT_TRUE(LasFileIO::readLasXYZIRTRGB(name, back)) << name;
    EXPECT_TRUE(
        std::ranges::all_of(back, [](const auto& p) { return p.getVector3fMap().allFinite(); }));
    held += back.size();
  }
  // 100 - 4 points from the first file and 10 from the second.
  EXPECT_EQ(held, 106u);
  Json::Value info;
  std::istringstream(test::read_file("/tmp/map/cloudInfo.json")) >> info;
  EXPECT_EQ(info["pointCount"].asUInt64(), held);
}

TEST(LasFileIO, AFullCardFailsTheWriteAndLeavesTheSummaryAsItWas) {
  // 100 points fit in 64 KiB, but 10,000 do not: their coordinates alone, at 12 bytes a point,
  // take 120,000 bytes.
  test::mount_small_disk("/tmp/card", 64 * 1024);
  LasFileIO writer(LasFileIO::LAS, LasFileIO::COLOR, LasFileIO::POINT_TIME, nullptr, nullptr);
  ASSERT_TRUE(writer.writeLas("/tmp/card", mapCloud(100)));
  EXPECT_FALSE(writer.writeLas("/tmp/card", mapCloud(10'000)));
  EXPECT_FALSE(writer.writeSingleLas("/tmp/card/check_cloud.las", mapCloud(10'000)));
  // The failed write must not leave a partial file behind.
  EXPECT_FALSE(std::filesystem::exists("/tmp/card/Cloud_part1.las"));
  // The next file takes the number that the failed one would have had.
  ASSERT_TRUE(writer.writeLas("/tmp/card", mapCloud(10)));
  EXPECT_TRUE(std::filesystem::exists("/tmp/card/Cloud_part1.las"));
  ASSERT_TRUE(writer.writeCloudInfoJson("/tmp/card", "1.0", 0.05, 0));
  Json::Value info;
  std::istringstream(test::read_file("/tmp/card/cloudInfo.json")) >> info;
  // 100 + 10: the points of the failed writes are not counted.
  EXPECT_EQ(info["pointCount"].asUInt64(), 110u);

  // Filling the rest of the card leaves no room for the summary.
  test::write_file("/tmp/card/filler", std::string(64 * 1024, 'x'));
  Errors errors;
  // Attached only around the call that should fail, so that errors logged earlier are not mistaken
  // for its own. The appender is a local object and has to be detached before it is destroyed.
  attachLogAppender(&errors);
  EXPECT_FALSE(writer.writeCloudInfoJson("/tmp/card", "1.0", 0.05, 0));
  detachLogAppender(&errors);
  // The logged error must name the file that could not be written.
  EXPECT_NE(errors.lines.find("/tmp/card/cloudInfo.json"), std::string::npos);
}

TEST(LasFileIO, ReadsNoMorePointsThanTheFileHolds) {
  LasFileIO writer(LasFileIO::LAS, LasFileIO::COLOR, LasFileIO::POINT_TIME, nullptr, nullptr);
  ASSERT_TRUE(writer.writeSingleLas("/tmp/a.las", mapCloud(20)));
  std::string bytes = test::read_file("/tmp/a.las");
  // The header's point count says four billion.
  file_io::store<std::uint32_t>(bytes.data(), 107, 0xffffffff);
  // Cutting 10 bytes damages only the last of the 20 records. The reader must therefore stop at
  // 19, by the file's size rather than by the count in its header.
  test::write_file("/tmp/b.las", bytes.substr(0, bytes.size() - 10));
  ColorCloud cloud;
  ASSERT_TRUE(LasFileIO::readLasXYZIRTRGB("/tmp/b.las", cloud));
  EXPECT_EQ(cloud.size(), 19u);
  EXPECT_FALSE(LasFileIO::readLasXYZIRTRGB("/tmp/missing.las", cloud));
  // Only the four signature bytes, far too short for a header, so the read has to fail.
  test::write_file("/tmp/b.las", "LASF");
  EXPECT_FALSE(LasFileIO::readLasXYZIRTRGB("/tmp/b.las", cloud));
}

}  // namespace
}  // namespace SLAM
