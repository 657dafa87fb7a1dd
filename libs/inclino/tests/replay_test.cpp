/*
 * Checks the decoders that turn recorded text lines into an epoch record, and three smaller
 * helpers: a counter kept in a file, the two-axis magnetometer calibration and the GGA sentence.
 * The decoders' answers depend on the lines before, and the counter and calibration also carry
 * state from call to call, so the order of calls within a test matters. The counter test works
 * under /tmp and removes its file before it counts.
 */
#include "libs/inclino/tilt/replay.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

#include "libs/inclino/tilt/trace_lines.h"

namespace {

using namespace qz::inclino;

TEST(Replay, LinesIntoTheEpochRecord) {
  LineDecoders decoders;
  const TiltMeasureCfg cfg = imu_model(16505);
  CLCData epoch;
  epoch.status = 3;
  const char gnss[] =
      "GNSS,300000.1,2371,0.53,2.0,25,0.1,0.2,0,0.005,0.005,0.01,0.05,3,0.05,7,24,0.7,2";
  EXPECT_EQ(decoders.Buf2LCData_UB4B0(gnss, epoch, cfg), 1);
  EXPECT_EQ(epoch.status, 3);  // status 7 is not one of ours
  // The expected variances are the squares of 0.01 m (over the earth's radius, so in radians),
  // 0.015 m, 0.1 m/s and 2 m/s. The line reports 0.005, 0.01, 0.05 and 3, so the deviations do not
  // go in unchanged.
  EXPECT_DOUBLE_EQ(epoch.R(3, 3), 1e-4 / (6378137.0 * 6378137.0));
  EXPECT_DOUBLE_EQ(epoch.R(5, 5), 0.000225);
  EXPECT_DOUBLE_EQ(epoch.R(0, 0), 0.01);
  EXPECT_DOUBLE_EQ(epoch.R(1, 1), 4);
  EXPECT_EQ(decoders.Buf2LCData_UB4B0(gnss, epoch, cfg), 0);  // the same position again

  EXPECT_EQ(decoders.Buf2LCData(std::string("IMU,300000.11,0.1,0.2,0.3,0,0,0,1").c_str(), epoch),
            0);
  EXPECT_EQ(decoders.Buf2LCData_BD990("IMU,300000.11,0.1,0.2,0.3,0,0,1,1", epoch, cfg), 2);
  EXPECT_TRUE(epoch.bflag);
  // The line gives 1 on this axis, in g; the record holds m/s².
  EXPECT_NEAR(epoch.acc.z(), 9.80665, 1e-12);

  tilt_data_double in{};
  EXPECT_EQ(qz::inclino::decode_rawdata("IMU,1,2", in), 0);
  EXPECT_EQ(qz::inclino::decode_rawdata("1,2,3,4,5,6,7,8,9,10,11", in), 2);
}

TEST(Replay, CounterFileRunsFrom10To99) {
  const char path[] = "/tmp/inclino_counter.txt";
  std::filesystem::remove(path);
  int n = 0;
  ASSERT_EQ(ReadDataFile(path, &n), 0);
  EXPECT_EQ(n, 11);
  // The first call gave 11, so 88 more reach 99, the last value before the wrap to 10.
  for (int i = 0; i < 88; ++i) ReadDataFile(path, &n);
  EXPECT_EQ(n, 99);
  ReadDataFile(path, &n);
  EXPECT_EQ(n, 10);

  std::filesystem::remove(path);
  ReadHandle file = ReadFile(path);
  ASSERT_TRUE(file);
  char text[8] = {};
  // At most 7 of the 8 zeroed bytes are filled, which keeps the text terminated for the comparison
  // below.
  EXPECT_EQ(std::fread(text, 1, sizeof text - 1, file.get()), 2u);
  EXPECT_STREQ(text, "10");
  EXPECT_FALSE(ReadFile("/tmp/inclino_no_such_folder/counter.txt"));
  // Without the file *n stays the caller's, and nothing can be written either.
  n = 42;
  EXPECT_EQ(ReadDataFile("/tmp/inclino_no_such_folder/counter.txt", &n), -1);
  EXPECT_EQ(n, 42);
}

TEST(Replay, MagnetometerCalibrationEvensTheAxes) {
  MagCalibration state;
  MagParas out{};
  for (int deg = 0; deg < 360; deg += 10) {
    const double a = deg * M_PI / 180;
    // An ellipse about (1, 0) with half-axes 3 and 1.5. While samples come in x_offset stays 99;
    // the closing call without a sample works out the offsets.
    const double mag[2] = {1 + 3 * std::cos(a), 0 + 1.5 * std::sin(a)};
    EXPECT_EQ(Hard_Soft_MagCorrectionParas(state, mag, 1, 1, &out), 1);
    EXPECT_EQ(out.x_offset, 99);
  }
  ASSERT_EQ(Hard_Soft_MagCorrectionParas(state, nullptr, 0, 0, &out), 1);
  EXPECT_NEAR(out.x_offset, 1, 1e-6);
  EXPECT_NEAR(out.y_offset, 0, 1e-6);
  // After the correction both axes swing by the same amount.
  double east[2] = {4, 0}, north[2] = {1, 1.5};
  Comp_Mag(east, out);
  Comp_Mag(north, out);
  EXPECT_NEAR(east[0], north[1], 1e-6);
}

TEST(Replay, GgaLineOfTheNavigator) {
  // The exclusive or of the characters: two of the three G cancel, leaving 0x47 ^ 0x50 ^ 0x41 =
  // 0x56.
  EXPECT_EQ(NMEA_Check("GPGGA", 5), 0x56);
  StrapdownNav nav;
  nav.pos = {-30.5 * M_PI / 180, 114.25 * M_PI / 180, 25.5};
  CLCData epoch;
  epoch.week = 2371;
  epoch.imutime = 300000.5;
  epoch.status = 4;
  epoch.nsat = 24;
  epoch.hdop = 0.7;
  const std::string line = printf_gga(nav, epoch);
  EXPECT_NE(line.find(",3030.0000000,S,11415.0000000,E,4,24,0.7,25.500,M,0.000,M,1,1000*"),
            std::string::npos)
      << line;
  const std::size_t star = line.find('*');
  EXPECT_EQ(std::stoi(line.substr(star + 1, 2), nullptr, 16),
            NMEA_Check(line.data() + 1, int(star - 1)));
}

}  // namespace
