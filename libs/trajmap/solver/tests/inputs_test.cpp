/*
 * Checks the way of the input from the buffers to the status: what the buffer manager accepts and
 * thins, how IMU samples are cut to a frame, how points are corrected and filtered, and which
 * codes come out. The frames are synthetic or come from a simulated lidar. The journal tests write
 * real files under /tmp, and the trace counters are global, so a test that reads them must reset
 * them first.
 */
#include <gmock/gmock.h>

#include "libs/trajmap/core/lidar_frame_trace.h"
#include "libs/trajmap/solver/data_buffer_manager.h"
#include "libs/trajmap/solver/frame_filter.h"
#include "libs/trajmap/solver/imu_window.h"
#include "libs/trajmap/solver/odometry_interface.h"
#include "libs/trajmap/solver/solver_status_code.h"
#include "libs/trajmap/solver/tests/sample_data.h"
#include "sim/scene/lidar.h"
#include "sim/scene/slam/feed.h"
#include "tests/support/files.h"

namespace SLAM {
namespace {

using test::frameOf;
using testing::ElementsAre;
using testing::FieldsAre;

std::vector<int> ringsOf(const LidarCloud& frame) {
  std::vector<int> rings;
  for (const PointXYZIRT& point : frame) rings.push_back(point.ring);
  return rings;
}

// Frames differ only in their rings, one point for each.
LidarCloud::Ptr frameOfRings(std::initializer_list<int> rings) {
  LidarCloud::Ptr frame = frameOf(rings.size());
  auto point = frame->begin();
  for (const int ring : rings) (point++)->ring = ring;
  return frame;
}

TEST(DataBufferManager, JournalsOnlyWhatItAccepts) {
  LiDARFrameTrace::reset();
  {
    // The manager lives in an inner block so that it is destroyed before the journal is read.
    DataBufferManager buffers("/tmp/journal");
    // The empty frame, the null one and the one at 0.5 make the three time errors. The frame at 10
    // is skipped as the first, which leaves the one at 11.
    for (const auto& frame :
         {frameOf(0), LidarCloud::Ptr(), frameOf(9, 0.5), frameOf(9, 10), frameOf(9, 11)}) {
      buffers.pushLiDARData(frame);
    }
    for (const double time : {0.9, std::nan(""), 12.0}) buffers.pushIMUData({time});
    // Cameras -1 and 2 do not exist and time 0 is refused, so only the last two images get in.
    for (const IMGData& image : {IMGData{-1, 13}, {2, 13}, {0, 0}, {1, 14}, {0, 15}}) {
      buffers.pushIMGData(image);
    }
    EXPECT_EQ(buffers.lidarBuffer.size(), 1U);
    EXPECT_EQ(buffers.imgBuffer[1].pop()->time, 14);
  }
  EXPECT_EQ(LiDARFrameTrace::g_push_time_error, 3);
  EXPECT_EQ(LiDARFrameTrace::g_push_skip_first, 1);
  // The first column is the kind of entry: 1 for lidar, 0 for IMU, 14 and 15 for cameras 1 and 0.
  EXPECT_EQ(::test::output_of("cut -d' ' -f1,3 /tmp/journal"),
            "1 11.000000\n0 12.000000\n14 14.000000\n15 15.000000\n");
}

TEST(DataBufferManager, LosesTheOldestFrameWhenFull) {
  // The journal cannot be opened here, and the buffers must work all the same.
  DataBufferManager buffers("/tmp/missing/journal");
  // Of the times 100 to 700, the first frame is skipped and 101 makes way when the buffer is full,
  // so 102 is the oldest left.
  for (int i = 0; i <= 600; ++i) buffers.pushLiDARData(frameOf(1, 100 + i));
  EXPECT_EQ(buffers.lidarBuffer.size(), 599U);
  EXPECT_EQ((*buffers.lidarBuffer.pop())->front().time, 102);
}

TEST(DataBufferManager, ThinsEveryFrameOfADenseLidar) {
  for (const bool dense : {false, true}) {
    DataBufferManager buffers("/tmp/journal");
    const LidarCloud::Ptr frame = frameOfRings({0, 1, 2, 3, 4, 105, 106, 108, 127});
    // The one-point frame is skipped as the first. The next decides the density: 60,000 points
    // make the lidar dense, 59,999 do not.
    for (const auto& each :
         {frameOf(1), frameOf(dense ? 60'000 : 59'999), frame, frameOfRings({2, 3})}) {
      buffers.pushLiDARData(each);
    }
    EXPECT_EQ(frame->header.seq, dense ? 128U : 64U);
    // A dense lidar loses the last frame, whose rings 2 and 3 are both thinned out.
    EXPECT_EQ(buffers.lidarBuffer.size(), dense ? 2U : 3U)
        << "a frame thinned to nothing is dropped";
    EXPECT_EQ(ringsOf(*frame), dense ? std::vector({0, 1, 4, 105})
                                     : std::vector({0, 1, 2, 3, 4, 105, 106, 108, 127}));
  }
}

TEST(ImuWindow, CoversEachFrameWithOverlappingBatches) {
  DataBuffer<IMUData> buffer(100);
  ImuWindow window;
  const auto batch = [&](std::initializer_list<double> arrived, double begin, double end) {
    for (const double time : arrived) EXPECT_FALSE(buffer.push({time}));
    std::vector<double> times;
    for (const IMUData& each : window.getIMUDataForSync(buffer, begin, end))
      times.push_back(each.time);
    return times;
  };
  EXPECT_THAT(batch({}, 9.89, 10.01), ElementsAre());
  // 9.98 lies before the frame and is dropped, while 10.12 is taken as the first sample past its
  // end. 10.15 stays in the buffer.
  EXPECT_THAT(batch({9.98, 9.995, 10.05, 10.095, 10.12, 10.15}, 9.99, 10.11),
              ElementsAre(9.995, 10.05, 10.095, 10.12));
  // 10.095 and 10.12 were handed out before and come again, because the two frames overlap.
  EXPECT_THAT(batch({10.18}, 10.09, 10.21), ElementsAre(10.095, 10.12, 10.15, 10.18));
  // After a gap, and when the stream has stalled, the last sample before the frame is kept.
  EXPECT_THAT(batch({10.25}, 10.19, 10.31), ElementsAre(10.18, 10.25));
  EXPECT_THAT(batch({}, 10.29, 10.41), ElementsAre(10.25));
}

TEST(LidarIntrinsicCorrector, UndoesTheSimulatedLidarsErrors) {
  for (const int rings : {64, 128}) {
    LidarIntrinsicCorrector corrector(test::simulatedSensors());
    corrector.UpdataLidarIntrinsicParam(rings);
    const sim::Scene scene(sim::room(), {.rings = rings});
    for (const sim::LidarReturn& echo : sim::lidar_firing(scene, scene.start_time(), 100)) {
      PointXYZIRT point;
      point.getVector3fMap() = echo.point;
      point.ring = echo.ring;
      ASSERT_TRUE(corrector.transformSinglePoint(point));
      // The simulator gives both the distorted echo and the true point in the body frame, so the
      // correction is compared with the truth.
      EXPECT_LT((point.getVector3fMap() - echo.in_body).norm(), 1e-5) << echo.ring << '/' << rings;
    }
  }
}

TEST(LidarIntrinsicCorrector, LeavesAPointThatItCannotCorrect) {
  const auto corrects = [](std::uint16_t scanLines, const Eigen::Vector3f& at, int ring) {
    PointXYZIRT point;
    point.getVector3fMap() = at;
    point.ring = ring;
    // The only extrinsic is a shift of 1 m in z, so z alone shows whether the point was moved or
    // left as it was.
    const LidarIntrinsicCorrector corrector({.numScanLines = scanLines, .lid2imu_txyz = {0, 0, 1}});
    const bool corrected = corrector.transformSinglePoint(point);
    EXPECT_FLOAT_EQ(point.z, corrected ? at.z() + 1 : at.z());
    return corrected;
  };
  EXPECT_TRUE(corrects(84, {1, 2, 3}, 83));
  EXPECT_FALSE(corrects(84, {1, 2, 3}, 84));
  // A large line count does not admit every ring: 128 is still refused.
  EXPECT_FALSE(corrects(60'000, {1, 2, 3}, 128));
  // A point on the vertical axis is refused, as is NaN.
  EXPECT_FALSE(corrects(128, {0, 0, 3}, 0));
  EXPECT_FALSE(corrects(128, {NAN, 2, 3}, 0));
}

TEST(FrameFilter, KeepsUsablePointsAndTheFramesTimeSpan) {
  struct Case {
    int largestRing;
    int ring;
    float range;
    bool kept;
  };
  // The largest ring in the frame sets the limit: with 64, ring 53 passes and 54 does not; with
  // 65, ring 107 still passes. The range limits 0.5 and 40 are themselves allowed.
  for (const Case& c : {Case{64, 53, 0.5F, true},
                        {64, 54, 5, false},
                        {65, 107, 40, true},
                        {127, 108, 5, false},
                        {0, 0, 0.49F, false},
                        {0, 0, 40.1F, false},
                        {0, 0, NAN, false}}) {
    LidarCloud frame = *frameOf(200);
    // With 64 or 127 the last point is itself over the limit, yet the frame must still end at its
    // time.
    frame.back().ring = std::max(c.largestRing, c.ring);
    frame[5].ring = c.ring;
    frame[5].x = c.range;
    const double endTime = frame.back().time;
    FrameFilter({}).pointFilterAndTransIMUFrame(frame);
    EXPECT_EQ(frame.size(), c.kept ? 200U : 199U) << c.ring << ' ' << c.range;
    EXPECT_EQ(frame.front().x + frame.back().x, 0);
    EXPECT_EQ(frame.back().time, endTime);
  }
}

TEST(FrameFilter, CapsALargeFrameEvenlyAndLeavesAPoorOneWhole) {
  LidarCloud large = *frameOf(35'000);
  FrameFilter({}).pointFilterAndTransIMUFrame(large);
  EXPECT_NEAR(large.size(), 10'000, 3);
  // A frame cut off after 10,000 points would have an earlier time here; thinning evenly leaves
  // the middle in the middle.
  EXPECT_NEAR(large[5'000].time, 10.05, 1e-4);

  LidarCloud poor = *frameOf(150);
  // At most 99 points stay within range, too few to filter down to, so all 150 are kept.
  for (std::size_t i = 99; i < poor.size(); ++i) poor[i].x = 100;
  FrameFilter({}).pointFilterAndTransIMUFrame(poor);
  EXPECT_EQ(poor.size(), 150U);
}

std::pair<int, int> codes(const SystemStatus& status) {
  return {status.state, status.combinedCode()};
}

// One odometry takes all the frames, so the order of the expectations matters.
TEST(OdometryInterface, TurnsAwayFramesWithTooLittleData) {
  OdometryInterface odometry(ParameterServer(), {});
  const auto statusOf = [&](std::size_t points, std::size_t samples) {
    return codes(
        odometry.processLiDARFrame(frameOf(points), std::vector<IMUData>(samples, {10})).status);
  };
  // 0x30082 joins 0x30000, too few samples, with 130, no IMU at the start.
  EXPECT_THAT(statusOf(100, 0), FieldsAre(3, 0x30082));
  EXPECT_THAT(statusOf(99, 3), FieldsAre(3, 0x30103));
  EXPECT_THAT(statusOf(100, 3), FieldsAre(1, 1));
  // A frame has now reached the odometry, so the same three samples give state 0 and the IMU fault
  // 4.
  EXPECT_THAT(statusOf(100, 3), FieldsAre(0, 0x30004));
  EXPECT_THAT(statusOf(99, 4), FieldsAre(0, 0x103));
  EXPECT_THAT(statusOf(100, 4), FieldsAre(1, 1));
}

TEST(SolverStatusCode, GivesTheCodesThatTheAppKnows) {
  const auto of = [](int result, int count = 1) {
    const SystemStatus status = SolverStatusCode::ofOdometryResult(result, count, 0);
    // Only result 0 may count as a usable pose.
    EXPECT_EQ(SolverStatusCode::isNormalState(status), result == 0);
    return codes(status);
  };
  EXPECT_THAT(of(0, 300), FieldsAre(2, 1));
  EXPECT_THAT(of(1, 299), FieldsAre(1, 1));
  EXPECT_THAT(of(1, 300), FieldsAre(1, 2));
  EXPECT_THAT(of(-1), FieldsAre(4, 0x20004));
  EXPECT_THAT(of(-2), FieldsAre(3, 0x203));
  EXPECT_THAT(of(-4), FieldsAre(3, 136));
  // 17 is not in the table.
  EXPECT_THAT(of(17), FieldsAre(0, 1));
}

}  // namespace
}  // namespace SLAM
