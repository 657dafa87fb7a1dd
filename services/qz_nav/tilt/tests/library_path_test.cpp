/*
 * Drives LibraryTiltPath with made-up IMU samples and checks what it hands to its to_ux port. The
 * ports helper stands in for the rest of the service: it answers with a time and an epoch that the
 * test controls, and files each outgoing record in Sent. Each test fills the settings, builds the
 * path on them and calls vido_process once per sample, so the counts in Sent can be held against
 * the number of calls.
 */
#include "services/qz_nav/tilt/library_path.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <map>
#include <vector>

namespace qz::nav {
namespace {

struct Sent {
  std::map<int, int> count;
  std::vector<TILT_REPLY_STRUCT> replies;
  std::string raw;
};

// The lambdas capture by reference, so a test changes time_known or epoch_s between calls and the
// path sees it at the next one. All three arguments must outlive the path.
LibraryTiltPorts ports(Sent& sent, bool& time_known, double& epoch_s) {
  return {.gnss_time =
              [&] {
                return time_known ? std::pair{2371u, 1000u} : std::pair{0u, 0u};
              },
          .imu_gnss_data =
              [&] {
                IMU_GNSS_DATA_STRUCT epoch;
                epoch.gpstime = epoch_s;
                epoch.gpsweek = 2371;
                epoch.blh[0] = 0.53 + epoch_s * 1e-9;
                epoch.blh[1] = 2.0;
                epoch.st = 4;
                return epoch;
              },
          .to_ux =
              [&](NAV_UX_DATA_TYPE type, ByteView bytes) {
                ++sent.count[type];
                if (type == NAV_UX_DATA_TILT_REPLY) {
                  TILT_REPLY_STRUCT reply;
                  std::memcpy(&reply, bytes.data(), sizeof reply);
                  sent.replies.push_back(reply);
                }
                if (type == NAV_UX_DATA_RAW_IMU) {
                  sent.raw.assign(reinterpret_cast<const char*>(bytes.data()), bytes.size());
                }
              }};
}

TEST(LibraryTiltPath, RunsTheLibraryWhileEnabledAndRestartsItWhenSwitchedOff) {
  UxSettings settings;
  settings.tilt_param.enable = 1;
  settings.tilt_param.data_divider = 10;
  Sent sent;
  bool time_known = false;
  double epoch_s = 0;
  LibraryTiltPath path(settings, ports(sent, time_known, epoch_s));
  RTK_IMU_DATA_STRUCT sample{.week = 2371, .accel = {0, 0, 1}};
  EXPECT_EQ(path.vido_process(nullptr), -1);
  EXPECT_EQ(path.vido_process(&sample), -1);

  time_known = true;
  for (int i = 0; i < 500; ++i) {
    sample.second_of_week = 1000 + i * 0.01;
    // The integer division holds an epoch for ten samples: at i = 25 the sample is at 1000.25 s
    // and the epoch at 1000.2 s.
    epoch_s = 1000 + (i / 10) * 0.1;
    ASSERT_EQ(path.vido_process(&sample), 0);
  }
  ASSERT_FALSE(sent.replies.empty());
  // The GNSS time moves in steps of 0.2 s and a reply goes out every tenth of a second of it.
  for (const TILT_REPLY_STRUCT& r : sent.replies) {
    // Rounding to hundredths absorbs binary fractions: 1000.2 gives 100020 and passes, while
    // 1000.25 would give 100025 and fail.
    EXPECT_EQ(std::lround(r.gpstime * 100) % 10, 0) << r.gpstime;
  }
  EXPECT_EQ(sent.replies.back().tiltmeasure, 0x4000u);

  // The path keeps running on the same settings object, so the switch has to reach it without a
  // rebuild.
  settings.tilt_param.enable = 0;
  sample.second_of_week += 0.05;
  epoch_s = 1006;  // a new epoch, due for a reply
  path.vido_process(&sample);
  ASSERT_FALSE(sent.replies.empty());
  EXPECT_EQ(sent.replies.back().tiltmeasure, LibraryTiltPath::kDisabledStatus);
}

TEST(LibraryTiltPath, SendsRawImuSentencesTwentyAtATime) {
  UxSettings settings;
  settings.raw_imu_output = true;
  Sent sent;
  bool time_known = true;
  double epoch_s = 0;
  LibraryTiltPath path(settings, ports(sent, time_known, epoch_s));
  RTK_IMU_DATA_STRUCT sample{.week = 2371, .accel = {0.1, 0.2, 1}, .gyro = {1, 2, 3}};
  // Nineteen samples must send nothing, and the twentieth exactly one record.
  for (int i = 0; i < 19; ++i) path.vido_process(&sample);
  EXPECT_EQ(sent.count[NAV_UX_DATA_RAW_IMU], 0);
  path.vido_process(&sample);
  EXPECT_EQ(sent.count[NAV_UX_DATA_RAW_IMU], 1);
  const std::string first = sent.raw.substr(0, sent.raw.find('\n') + 1);
  EXPECT_EQ(
      first.rfind("$GTIMU,0,0.000,1.000000,2.000000,3.000000,0.100000,0.200000,1.000000,0*", 0), 0u)
      << first;
  // The checksum is the XOR of the characters between '$' and '*', both left out, as in NMEA
  // sentences; it follows the '*' as two hex digits.
  unsigned check = 0;
  for (std::size_t i = 1; i < first.find('*'); ++i) check ^= static_cast<unsigned char>(first[i]);
  EXPECT_EQ(std::stoul(first.substr(first.find('*') + 1, 2), nullptr, 16), check);
}

TEST(LibraryTiltPath, ReportsTheLevelTableCalibrationOnEveryCall) {
  UxSettings settings;
  settings.calibration_mode = 1;
  Sent sent;
  bool time_known = true;
  double epoch_s = 0;
  LibraryTiltPath path(settings, ports(sent, time_known, epoch_s));
  RTK_IMU_DATA_STRUCT sample{.accel = {0, 0, 1}};
  for (int i = 0; i < 3; ++i) path.vido_process(&sample);
  EXPECT_EQ(sent.count[NAV_UX_DATA_IMU_CALIB_STATUS], 3);
  EXPECT_EQ(sent.count[NAV_UX_DATA_TILT_REPLY], 0);
}

}  // namespace
}  // namespace qz::nav
