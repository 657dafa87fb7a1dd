/*
 * Checks how IMU samples are paired with position epochs, what TiltProcess makes of them, and how
 * PosePipe switches the position source. The static decisions of TiltProcess are tested on
 * hand-filled records, while the Tilt fixture runs whole samples through the tilt core with two
 * epoch rings and a time that the test sets. Some results are read back from the real pipe and
 * debug folder, so those paths must exist and be writable where the tests run.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

#include "services/qz_nav/tilt/pose_pipe.h"
#include "services/qz_nav/tilt/tilt_process.h"
#include "tests/support/files.h"
#include "tests/support/pipes.h"

namespace qz::nav {
namespace {

using qz::tilt::SURVEY_TILT;

// Week and seconds are each stored in two fields, and both are filled because the readers differ:
// the core's copy takes week and second_of_week, while the library's block is copied raw.
IMU_GNSS_DATA_STRUCT epoch_at(std::uint32_t week, double seconds) {
  IMU_GNSS_DATA_STRUCT epoch;
  epoch.week = epoch.gpsweek = week;
  epoch.second_of_week = epoch.gpstime = seconds;
  epoch.lat = 30.5;
  epoch.lon = 114.4;
  epoch.pos_type = 50;
  return epoch;
}

TEST(EpochRing, PairsASampleWithTheEpochThatItFollowsWithinATenthOfASecond) {
  EpochRing ring(3);
  // The -1 marks a record that match has not written to, which the checks below rely on.
  IMU_GNSS_DATA_STRUCT out = epoch_at(0, -1);
  EXPECT_EQ(ring.match(2400, out, 100), kErrFailed);

  for (const double seconds : {100.0, 100.2, 100.4, 100.6}) ring.add(epoch_at(2400, seconds));
  EXPECT_EQ(ring.match(2400, out, 100.2), kOk) << "at the oldest epoch, which the full ring kept";
  // A sample exactly at an epoch's time succeeds but leaves the output alone, so kOk by itself
  // does not mean that a new epoch was delivered.
  EXPECT_EQ(out.second_of_week, -1);
  EXPECT_EQ(ring.match(2400, out, 100.25), kOk);
  EXPECT_EQ(out.second_of_week, 100.2);
  EXPECT_EQ(ring.match(2400, out, 100.45), kOk) << "drops 100.2, pairs 100.4";
  EXPECT_EQ(out.second_of_week, 100.4);
  EXPECT_EQ(ring.match(2401, out, 0), kErrFailed) << "a week later nothing is left";
}

TEST(TiltDecisions, StatusWordPoleAndHeading) {
  // The second and third rows sit on either side of the limit: 1.55 itself still gives 0, and the
  // next larger float gives 64.
  const struct {
    std::int32_t accuracy;
    float spread;
    std::uint32_t word;
  } kWords[] = {{4, 0, 0x4000}, {1, 1.55F, 0}, {1, std::nextafter(1.55F, 2.0F), 64}, {2, 0, 512}};
  for (const auto& [accuracy, spread, word] : kWords) {
    SURVEY_TILT out{};
    out.accuracy = accuracy;
    out.accuracy_t = spread;
    EXPECT_EQ(TiltProcess::status_word(out), word) << accuracy << " " << spread;
  }

  // Heights within a millimetre of zero, both ends included, count as not set and give the default
  // pole.
  EXPECT_FLOAT_EQ(TiltProcess::pole_length(0.0005), 1.934F);
  EXPECT_FLOAT_EQ(TiltProcess::pole_length(-0.001), 1.934F);
  EXPECT_FLOAT_EQ(TiltProcess::pole_length(2.0), 2.0F);

  SURVEY_TILT out{};
  out.att[0] = 1.5F;
  out.att[1] = -2.5F;
  out.ms_of_week = 123456789;
  // The heading is the yaw turned by half a circle: 10 - 180 = -170 and 350 - 180 = 170, both in
  // range without a wrap.
  for (const auto& [yaw, heading] : {std::pair{10.0F, -170.0}, {350.0F, 170.0}}) {
    out.att[2] = yaw;
    const TILT_REPLY_STRUCT reply = TiltProcess::reply_of(out, 64);
    EXPECT_FLOAT_EQ(reply.heading, heading);
    EXPECT_EQ(reply.pitch, 2.5);
    EXPECT_EQ(reply.roll, -1.5);
    EXPECT_EQ(reply.gpstime, 123456.789);
    EXPECT_EQ(reply.tiltmeasure, 64U);
  }
}

TEST(TiltDecisions, RepliesFollowTheirDividerAlsoAbove255) {
  // The divider is scaled by 10 / 100 in integers, so 5 becomes 0 and 3000 becomes 300, a value
  // that would not fit in eight bits.
  const struct {
    std::int32_t divider;
    std::int64_t every;
  } kDividers[] = {{0, 10}, {5, 0}, {100, 10}, {200, 20}, {3000, 300}};
  for (const auto& [divider, every] : kDividers) {
    EXPECT_EQ(TiltProcess::reply_every(divider), every) << divider;
    Divider replies;
    int due = 0;
    // Three full periods must give three replies: 900 runs for a period of 300, and three runs for
    // a period of 0, which has to be due every time.
    for (int run = 1; run <= std::max<std::int64_t>(every, 1) * 3; ++run) due += replies.due(every);
    EXPECT_EQ(due, 3) << divider;
  }
}

TEST(TiltDecisions, AttitudeSentenceForTheSlamService) {
  SURVEY_TILT out{};
  out.gps_week_num = 2400;
  out.ms_of_week = 100250;
  out.att[0] = 1;
  out.att[1] = 2;
  out.att[2] = 3;
  out.lat_rtk = 30.5;
  out.lon_rtk = 114.4;
  out.alt_rtk = 20;
  out.accuracy_t = 0.5F;
  out.svnum = 12;
  out.fixType = 4;
  std::array<char, 128> line;
  const std::size_t length = TiltProcess::fpd_sentence(out, line);
  // The attitude goes out in reverse order of the array, 100250 ms is printed as 100.25 s, and the
  // AA after the '*' is fixed text rather than a computed checksum.
  EXPECT_EQ(std::string_view(line.data(), length),
            "$GPFPD,2400,100.25,3.000,2.000,1.000,30.500000,114.400000,20.000000,0.0,0.0,0.0,"
            "0.500,12,0,4*AA\r\n");
}

// The members that tilt refers to are declared before it, so they are built first and destroyed
// last. The to_ux port copies the bytes, because the records behind them are locals of the sending
// method.
class Tilt : public testing::Test {
 protected:
  std::pair<std::uint32_t, std::uint32_t> time{2400, 100000};
  bool receiver = true;
  std::vector<std::pair<NAV_UX_DATA_TYPE, Bytes>> sent;
  UxSettings settings;
  EpochRing receiver_epochs, pose_epochs;
  TiltProcess tilt{settings, receiver_epochs, pose_epochs,
                   TiltPorts{.gnss_time = [this] { return time; },
                             .receiver_positions = [this] { return receiver; },
                             .to_ux =
                                 [this](NAV_UX_DATA_TYPE type, ByteView bytes) {
                                   sent.emplace_back(type, Bytes(bytes.begin(), bytes.end()));
                                 }}};

  static RTK_IMU_DATA_STRUCT sample_at(double seconds) {
    return {.week = 2400, .second_of_week = seconds, .accel = {0, 0, 1}};
  }
};

TEST_F(Tilt, WaitsForTheTimeAndAPairedSolutionBeforeItRuns) {
  ASSERT_EQ(tilt.imu_init(), 0);
  // The flag is 1 only if the core has no stored calibration and the level-table file is absent,
  // so this needs a clean configuration folder.
  EXPECT_EQ(tilt.get_imu_calib_flag(), 1);

  time = {0, 0};
  EXPECT_EQ(tilt.imu_measure_process(sample_at(100)), -1);
  time = {2400, 100000};
  EXPECT_EQ(tilt.imu_measure_process(sample_at(100)), kErrNotReady) << "no epoch yet";

  // While the receiver is the source, each sample empties the pose ring. This epoch is therefore
  // lost, and the same one is added again after the switch.
  pose_epochs.add(epoch_at(2400, 100));
  EXPECT_EQ(tilt.imu_measure_process(sample_at(100.005)), kErrNotReady)
      << "the receiver's solutions are in use, so the poses are dropped";
  receiver = false;
  pose_epochs.add(epoch_at(2400, 100));
  // The samples run from 100.002 to 100.080 s, all after the epoch and within a tenth of a second
  // of it.
  for (int step = 1; step <= 40; ++step) {
    EXPECT_EQ(tilt.imu_measure_process(sample_at(100 + step * 0.002)), 0);
  }
  const std::string sentences = test::drain_pipe("/data/app/ipc/slam_fpd_fifo");
  // A sentence goes out every twentieth run, so forty runs leave two; the rejected samples above
  // did not count as runs.
  EXPECT_EQ(std::count(sentences.begin(), sentences.end(), '$'), 2) << sentences;
  EXPECT_TRUE(sentences.starts_with("$GPFPD,") && sentences.ends_with("*AA\r\n"));

  settings.save_imu_mode = true;
  pose_epochs.add(epoch_at(2400, 100.1));
  pose_epochs.add(epoch_at(2400, 100.2));
  // Sixty lines of 79 characters make 4740, more than the 4095 that the raw log is built with.
  for (int step = 41; step <= 100; ++step) tilt.imu_measure_process(sample_at(100 + step * 0.002));
  for (const auto& entry : std::filesystem::directory_iterator("/mnt/imu_debug_data")) {
    if (!entry.path().native().ends_with("_raw_imu.dat")) continue;
    const std::string file = test::read_file(entry.path());
    // Saving was switched on after step 40, so the file begins with step 41 at 100 + 41 * 0.002 s.
    // The axes are those of the sample, before any remapping, with the gyro ahead of the
    // acceleration.
    EXPECT_EQ(file.substr(0, file.find('\n') + 1),
              "100.082000,0.00000000,0.00000000,0.00000000,0.00000000,0.00000000,1.00000000,2\n");
    return;
  }
  ADD_FAILURE() << "no raw IMU file";
}

TEST_F(Tilt, AStoppedLevelTableCalibrationParksTheTask) {
  ASSERT_EQ(tilt.imu_init(), 0);
  receiver = false;
  pose_epochs.add(epoch_at(2400, 100));
  settings.gnss__set_calibration_mode(2);
  // The first run only takes up the new mode; the level-table step itself waits for an even run
  // number.
  EXPECT_EQ(tilt.imu_measure_process(sample_at(100.002)), 0);
  EXPECT_EQ(tilt.get_imu_calib_status(), 2);
  settings.gnss__set_calibration_mode(0);
  // The stop is taken up before the step of this second run, so the task parks without calling the
  // calibration library, and the sample still returns 0.
  EXPECT_EQ(tilt.imu_measure_process(sample_at(100.004)), 0);
  EXPECT_EQ(tilt.get_imu_calib_status(), 254);
  EXPECT_TRUE(tilt.parked());
}

}  // namespace
}  // namespace qz::nav

namespace qz::nav {
namespace {

TEST(PosePipe, PosesAndTheReceiverTakeTurnsAsThePositionSource) {
  bool receiver = false;
  int cleanings = 0;
  std::vector<NAV_UX_DATA_TYPE> sent;
  EpochRing poses;
  PosePipe pipe(poses, {.receiver_positions = [&] { return receiver; },
                        .use_receiver_positions = [&](bool on) { receiver = on; },
                        .clean_imu_samples = [&] { ++cleanings; },
                        .week = [] { return 2400U; },
                        .position_divider = [] { return 2U; },
                        .to_ux = [&](NAV_UX_DATA_TYPE type, ByteView) { sent.push_back(type); }});
  ASSERT_EQ(pipe.nav_pose_out_fifo_init(), kOk);
  // Twenty-nine ticks without a pose change nothing; the thirtieth hands over to the receiver and
  // cleans the IMU samples once.
  for (int tick = 1; tick < 30; ++tick) pipe.nav_pose_fifo_data_handler();
  EXPECT_FALSE(receiver);
  pipe.nav_pose_fifo_data_handler();
  EXPECT_TRUE(receiver);
  EXPECT_EQ(cleanings, 1);

  const PoseRecord pose{.time = 100.5F, .quality = 4, .lat_e7 = 305000000, .height_mm = 20000};
  // The first pose takes the source back, with a second cleaning. With a divider of 2, four poses
  // give two pairs of records.
  for (int count = 0; count < 4; ++count) pipe.take(pose);
  EXPECT_FALSE(receiver);
  EXPECT_EQ(cleanings, 2);
  EXPECT_THAT(sent, testing::ElementsAre(NAV_UX_DATA_BLH, NAV_UX_DATA_POSINFO, NAV_UX_DATA_BLH,
                                         NAV_UX_DATA_POSINFO));
  IMU_GNSS_DATA_STRUCT paired;
  // The pose's 100.5 s lies 0.05 s before the sample, within the pairing limit. Its integers come
  // back scaled: 305000000 / 1e7 = 30.5 degrees and 20000 mm = 20 m.
  ASSERT_EQ(poses.match(2400, paired, 100.55), kOk);
  EXPECT_EQ(paired.lat, 30.5);
  EXPECT_EQ(paired.hgt, 20);
  EXPECT_EQ(paired.pos_type, 50U);

  const struct {
    std::uint8_t status, quality;
    std::uint32_t type;
  } kTypes[] = {{4, 4, 11}, {4, 1, 20}, {0, 1, 4}, {0, 2, 10}, {0, 5, 6}, {0, 3, 0}};
  // Status and quality count together: quality 1 gives 20 with status 4, but 4 with status 0.
  for (const auto& [status, quality, type] : kTypes) {
    EXPECT_EQ(PosePipe::nav_slam_to_pos_type({.status = status, .quality = quality}), type);
  }
}

}  // namespace
}  // namespace qz::nav
