/*
 * Checks the readers of a project's calibration, mode settings, IMU samples, camera photos and
 * control points. The tests build each file in memory, the binary ones with store at fixed byte
 * offsets, write it under /tmp and compare what is read with the values put in. Most then pass the
 * same bytes to damage, which runs the reader on cuts and overwritten copies. There the number of
 * results is bounded, or the reader merely has to return. Damage leaves the path overwritten, so
 * checks of the good file come first.
 */
#include <gtest/gtest.h>
#include <json/json.h>

#include <cmath>
#include <filesystem>
#include <random>
#include <sstream>
#include <string>

#include "libs/file_io/little_endian.h"
#include "libs/trajmap/io/cam_decode.h"
#include "libs/trajmap/io/ctrl_file_io.h"
#include "libs/trajmap/io/get_config_file.h"
#include "libs/trajmap/io/imu_decode.h"
#include "sim/scene/calibration.h"
#include "tests/support/files.h"

namespace SLAM {
namespace {

using file_io::store;

// Cuts of the file and copies with bytes overwritten, each handed to `read`.
template <typename Read>
void damage(const std::string& path, const std::string& whole, Read read) {
  // The fixed seed makes the 200 copies the same on each run.
  std::mt19937 random(3);
  for (int trial = 0; trial < 200; ++trial) {
    std::string bytes = whole.substr(0, random() % (whole.size() + 1));
    for (int i = 0; i < 8 && !bytes.empty(); ++i) {
      bytes[random() % bytes.size()] = static_cast<char>(random());
    }
    test::write_file(path, bytes);
    // `read` gets no argument and has to open the same path itself.
    read();
  }
  test::write_file(path, "");
  read();
  // Bytes of 0xaa also form the sync word of the camera container, so there a record seems to
  // begin at every offset.
  test::write_file(path, std::string(100'000, '\xaa'));
  read();
}

TEST(GetExtParam, ReadsTheDeviceCalibrationAndNothingFromADamagedOne) {
  const std::string json = sim::calibration_json();
  test::write_file("/tmp/calibration.json", json);
  SensorExt ext;
  ASSERT_TRUE(GetConfigFile().getExtParam("/tmp/calibration.json", ext));
  const sim::Calibration& truth = sim::calibration();
  EXPECT_EQ(ext.numScanLines, 128);
  for (int axis = 0; axis < 3; ++axis) {
    EXPECT_NEAR(ext.lid2imu_rxyz[axis], truth.lidar_angles_xyz[axis], 1e-9);
    EXPECT_NEAR(ext.lid2imu_txyz[axis], truth.lidar_to_body.translation()[axis], 1e-9);
    EXPECT_NEAR(ext.ant_xyz[axis], truth.antenna[axis], 1e-9);
  }
  // With 128 scan lines, 127 is the last beam, so a table that was cut short shows here.
  EXPECT_NEAR(ext.lid_koeff[127][0], truth.beams[127].range, 1e-6);
  EXPECT_NEAR(ext.lid_koeff[127][1], truth.beams[127].elevation, 1e-6);

  // The same table in the scrambled form.
  Json::Value root;
  std::istringstream(json) >> root;
  Json::Value& basic = root["basic_params"];
  // The table becomes JSON text, is scrambled as a whole and goes back in as one string. Setting
  // encrypt to 1 tells the reader to expect a string where the plain form has an array.
  std::string table = Json::writeString(Json::StreamWriterBuilder(), basic["lid_koeff"]);
  xorEncryptDecrypt(table, lidarTableKey());
  basic["encrypt"] = 1;
  basic["lid_koeff"] = table;
  test::write_file("/tmp/scrambled.json", Json::writeString(Json::StreamWriterBuilder(), root));
  SensorExt unscrambled;
  ASSERT_TRUE(GetConfigFile().getExtParam("/tmp/scrambled.json", unscrambled));
  // Exact equality can hold because the writer prints 17 significant digits by default, enough to
  // restore a double.
  EXPECT_EQ(unscrambled.lid_koeff[127][0], ext.lid_koeff[127][0]);
  // With another key the text does not turn into a table, and the reader has to report that rather
  // than return odd numbers.
  GetConfigFile wrongKey;
  wrongKey.xorKey = "another key";
  EXPECT_FALSE(wrongKey.getExtParam("/tmp/scrambled.json", unscrambled));

  EXPECT_FALSE(GetConfigFile().getExtParam("/tmp/missing.json", ext));
  // The result is ignored, since a changed digit can still leave a valid calibration. An escaping
  // exception or a crash would fail the test.
  damage("/tmp/calibration.json", json, [] {
    SensorExt damaged;
    GetConfigFile reader;
    reader.getExtParam("/tmp/calibration.json", damaged);
  });
  // All of these are valid JSON with a wrong type somewhere. JsonCpp throws on many such accesses,
  // and the reader must turn that into false.
  for (const char* text : {"5", "[]", R"({"basic_params": 5})", R"({"basic_params": {"encrypt": 1,
       "lid_koeff": 3}})",
                           R"({"basic_params": {"num_scan_lines": "many"}})"}) {
    test::write_file("/tmp/calibration.json", text);
    EXPECT_FALSE(GetConfigFile().getExtParam("/tmp/calibration.json", ext)) << text;
  }
}

TEST(GetConfigFile, ReadsTheProjectsModesAndKeepsThoseItLacks) {
  test::write_file("/tmp/info.json", R"({"info": {"PrjMode": 2, "PrjColor": "red"}})");
  // 7 is in none of the files, so a 7 afterwards means the mode was left alone. That holds for a
  // value that is no number and for a missing file, and both still return true.
  int place = 7, color = 7, timing = 7;
  const GetConfigFile reader;
  EXPECT_TRUE(reader.getPlaceModeConfig("/tmp/info.json", place));
  EXPECT_TRUE(reader.getColorModeConfig("/tmp/info.json", color));
  EXPECT_TRUE(reader.getGNSSTimeFakeConfig("/tmp/missing.json", timing));
  EXPECT_EQ(place, 2);
  EXPECT_EQ(color, 7);
  EXPECT_EQ(timing, 7);
}

// A raw IMU file of the navigation service: a 512-byte header, then 32-byte records of GPS-week
// seconds and counts of 0.01 degree/s and 0.001 m/s².
std::string imrFile(int samples) {
  std::string bytes(512 + 32 * samples, '\0');
  store<double>(bytes.data(), 25, 500);    // samples per second
  store<double>(bytes.data(), 33, 0.01);   // degree/s per count
  store<double>(bytes.data(), 41, 0.001);  // m/s² per count
  store<double>(bytes.data(), 57, 0.5);    // ms of time tag bias
  for (int i = 0; i < samples; ++i) {
    char* record = bytes.data() + 512 + 32 * i;
    // Times are written newest first, so the reader has to sort. Each is 0.5 ms late, the bias
    // given in the header: of ten samples the last is written at 432000.0005 and should be read as
    // 432000.
    store<double>(record, 0, 432'000 + (samples - 1 - i) * 0.002 + 0.0005);
    // The third count is the sample's number, which shows after sorting which record came first.
    store<std::array<std::int32_t, 3>>(record, 8, {100, -200, i});
    store<std::array<std::int32_t, 3>>(record, 20, {0, 1, 9786});
  }
  return bytes;
}

TEST(IMUDecode, PlacesSamplesInTheWeekOfThePoseAndSortsThem) {
  test::write_file("/tmp/20270101_000000.imr", imrFile(10));
  const double nearTime = 1'798'761'600;
  const std::deque<IMUData> samples = IMUDecode().imrDecoder("/tmp/20270101_000000.imr", nearTime);
  ASSERT_EQ(samples.size(), 10u);
  // GPS week 2451 begins on Sunday, 27 December 2026.
  const double weekStart = 2451 * 604800.0 + 315964800 - 18;
  // 432000 s is five days after Sunday, so Friday, 1 January.
  EXPECT_NEAR(samples.front().time, weekStart + 432'000, 1e-6);
  EXPECT_NEAR(samples.back().time - samples.front().time, 0.018, 1e-6);
  EXPECT_NEAR(samples.front().gyr.x(), 0.01 * 100 * M_PI / 180, 1e-12);
  // The earliest sample was written last, with i = 9: nine counts of 0.01 degree/s, turned into
  // radians.
  EXPECT_NEAR(samples.front().gyr.z(), 0.01 * 9 * M_PI / 180, 1e-12);
  EXPECT_NEAR(samples.front().acc.z(), 9.786, 1e-12);
  // The week from the file's name.
  EXPECT_EQ(IMUDecode().imrDecoder("/tmp/20270101_000000.imr").front().time, samples.front().time);

  damage("/tmp/20270101_000000.imr", imrFile(50), [] {
    const std::size_t size = std::filesystem::file_size("/tmp/20270101_000000.imr");
    // At most one sample for each whole 32-byte record after the header. Shorter files are handled
    // apart because the unsigned subtraction would wrap.
    EXPECT_LE(IMUDecode().imrDecoder("/tmp/20270101_000000.imr").size(),
              size < 512 ? 0 : (size - 512) / 32);
  });
  EXPECT_TRUE(IMUDecode().imrDecoder("/tmp/missing.imr").empty());
}

// A camera's container: a 512-byte header, then per photo a sync word, its name, time and size,
// the JPEG bytes and an end word.
std::string camRecord(const std::string& name, double time, const std::string& jpeg) {
  // 4 bytes of sync word, 40 of name, 8 of time and 4 of size make 56. The zero fill ends a name
  // shorter than its field.
  std::string record(56, '\0');
  store<std::uint32_t>(record.data(), 0, 0xaaaaaaaa);
  name.copy(record.data() + 4, 40);
  store<double>(record.data(), 44, time);
  store<std::uint32_t>(record.data(), 52, jpeg.size());
  record += jpeg;
  record.append(4, '\x55');
  return record;
}

TEST(CAMDecode, ListsTheWholePhotosOfAnUnfinishedOrDamagedContainer) {
  std::string header(512, '\0');
  std::string("$CAM").copy(header.data(), 4);
  // This photo is made of sync bytes, so the reader has to step over it by its size and not search
  // inside it.
  const std::string first = camRecord("a.jpg", 20, std::string(1000, '\xaa'));
  const std::string second = camRecord("b.jpg", 10, "\xff\xd8jpeg\xff\xd9");
  const std::string third = camRecord("c.jpg", 30, std::string(300, 'x'));
  // The reader has to find the next sync word after the noise. The third record, cut to 200 of its
  // 360 bytes, must not be listed.
  test::write_file("/tmp/0.cam", header + first + "noise" + second + third.substr(0, 200));

  // Starts with a blank entry, which the reader has to remove.
  std::deque<CAMDecode::CAMDecodeData> index{{}};
  ASSERT_TRUE(CAMDecode::getImageData("/tmp/0.cam", index));
  ASSERT_EQ(index.size(), 2u);
  // Sorted by time: b.jpg at 10 comes before a.jpg at 20, though it is second in the file.
  EXPECT_EQ(index[0].name, "b.jpg");
  EXPECT_EQ(index[0].number, 1);
  EXPECT_EQ(index[0].time, 10);
  EXPECT_EQ(index[1].name, "a.jpg");

  // A missing container counts as one without photos and empties the list, while an empty path is
  // an error.
  EXPECT_TRUE(CAMDecode::getImageData("/tmp/missing.cam", index));
  EXPECT_TRUE(index.empty());
  EXPECT_FALSE(CAMDecode::getImageData("", index));
  damage("/tmp/0.cam", header + first + second + third, [&] {
    EXPECT_TRUE(CAMDecode::getImageData("/tmp/0.cam", index));
    EXPECT_LE(index.size(), 3u);
  });
}

TEST(CtrlFileIO, PairsEachControlPointWithTheNearestPoseAndReadsItBack) {
  std::vector<PoseNode> poses(3);
  for (int i = 0; i < 3; ++i) {
    poses[i].time = 100 + i;
    poses[i].pose = {Eigen::Vector3d(i, 0, 0), Eigen::Quaterniond::Identity()};
  }
  // The poses are at 100, 101 and 102 with x = 0, 1 and 2. The time 101.9 is nearest to 102, so p2
  // gets x = 2, and 100.2 gives p1 the first pose.
  test::write_file("/tmp/points.txt",
                   "p2,1,0 0 2,101.9,5 6 7\n"
                   "broken line\n"
                   "p1,1,0 0 2,100.2,1 2 3\n");
  ASSERT_TRUE(
      CtrlFileIO::convertControlPointsToCtrlFile(poses, "/tmp/points.txt", "/tmp/PairedCtrl.ctrl"));
  std::vector<ControlPoseNode> points =
      CtrlFileIO::getPostControlPointsFromFile("/tmp/PairedCtrl.ctrl");
  ASSERT_EQ(points.size(), 2u);
  EXPECT_EQ(points[0].id, "p1");
  // The pole keeps the second and third fields as one text, comma included.
  EXPECT_EQ(points[0].pole, "1,0 0 2");
  EXPECT_DOUBLE_EQ(points[0].pos_loc[2], 3);
  EXPECT_DOUBLE_EQ(points[1].pose.translation.x(), 2);

  // An existing control file is paired anew with the new poses.
  for (PoseNode& pose : poses) pose.pose.translation.y() = 1;
  ASSERT_TRUE(CtrlFileIO::convertControlPointsToCtrlFile(poses, "/tmp/missing.txt",
                                                         "/tmp/PairedCtrl.ctrl"));
  points = CtrlFileIO::getPostControlPointsFromFile("/tmp/PairedCtrl.ctrl");
  ASSERT_EQ(points.size(), 2u);
  EXPECT_DOUBLE_EQ(points[0].pose.translation.y(), 1);

  // Fails without poses, and below also when there are neither points nor an earlier control file
  // to pair again.
  EXPECT_FALSE(CtrlFileIO::convertControlPointsToCtrlFile({}, "/tmp/points.txt", "/tmp/b.ctrl"));
  EXPECT_FALSE(
      CtrlFileIO::convertControlPointsToCtrlFile(poses, "/tmp/missing.txt", "/tmp/b.ctrl"));
  damage("/tmp/PairedCtrl.ctrl", test::read_file("/tmp/PairedCtrl.ctrl"), [] {
    EXPECT_LE(CtrlFileIO::getPostControlPointsFromFile("/tmp/PairedCtrl.ctrl").size(), 2u);
  });
}

}  // namespace
}  // namespace SLAM
