#include <gtest/gtest.h>

#include "messages/events.h"
#include "services/qz_nav/imu/imu_stream.h"
#include "services/qz_nav/state/tick.h"
#include "tests/support/events.h"
#include "tests/support/files.h"
#include "tests/support/pipes.h"

namespace qz::nav {
namespace {

constexpr const char* kFile = "/tfcard/a/GPS/Rover/20260630_121535_I.imr";

// Increments at 200 Hz, tagged 4 ms late.
Bytes header_message(std::uint8_t kind = 0) {
  Bytes message;
  LittleEndianWriter out(message);
  out.write<std::uint8_t>(kind).zeros(17).write<std::int32_t>(1).write<std::int32_t>(1);
  out.write<double>(200).write<double>(1e-3).write<double>(1e-4).zeros(8).write<double>(4);
  message.resize(513);
  return message;
}

Bytes sample_message(WeekTime real, WeekTime fake) {
  Bytes message;
  LittleEndianWriter out(message);
  out.write<std::uint8_t>(1).write<std::uint16_t>(0);
  for (const WeekTime time : {real, fake})
    out.write<std::uint32_t>(time.week).write<double>(time.second);
  for (const int count : {900, 0, -450, 0, 100, 490}) out.write<std::int32_t>(count);
  return message;
}

class Imu : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(stream.imu_fifo_init(), kOk);
    std::filesystem::create_directories("/tfcard/a/GPS/Rover");
  }
  void begin() {
    state.begin_project({.folder = "/tfcard/a", .start_time = "2026-06-30-121535"});
    tick();
  }
  void end() {
    state.end_project();
    tick();
  }
  void tick(int count = 1) {
    while (count-- > 0) stream.tick();
  }

  NavState state;
  int requests = 0;
  Result request_result = kOk;
  std::vector<RTK_IMU_DATA_STRUCT> tilt;
  ImuStream stream{state, [this] { return ++requests, request_result; },
                   [this](const RTK_IMU_DATA_STRUCT& sample) { tilt.push_back(sample); }};
  test::Heard<> digests{MSG_ID_MD5_INFO};
};

TEST_F(Imu, ScalesIncrementsAndTakesTheBiasOffAllButTheFile) {
  state.timed_type = TimedType::kReal;
  state.scene = 15;
  begin();
  stream.mcu_imu_link_imr_head_handler(header_message());
  stream.mcu_imu_link_imr_data_handler(sample_message({2400, 0.001}, {7, 7}));
  stream.mcu_imu_fifo_task();
  end();

  const auto slam = *record_from<LIDAR_IMU_FIFO_STRUCT>(bytes_of(test::drain_pipe(kLidarImuPipe)));
  EXPECT_EQ(slam.week, 2399);
  EXPECT_NEAR(slam.second_of_week, 604799.997, 1e-9);
  EXPECT_NEAR(slam.gyro[0], 3.141592653, 1e-12);
  EXPECT_NEAR(slam.accel[2], 9.8, 1e-12);
  ASSERT_EQ(tilt.size(), 1U);
  EXPECT_NEAR(tilt[0].gyro[2], -90, 1e-12);
  EXPECT_NEAR(tilt[0].accel[1], 2 / 9.80665, 1e-12);
  const std::string file = test::read_file(kFile);
  ASSERT_EQ(file.size(), 512U + 32);
  EXPECT_EQ(load_le<double>(bytes_of(file).data() + 512), 0.001);
}

TEST_F(Imu, FeedsTheTiltProcessOnRealTimeWhenIdleOrOnAPole) {
  state.mcu_ready = true;
  tick(2);
  stream.mcu_imu_link_imr_head_handler(header_message());
  const auto is_fed = [&] {
    tilt.clear();
    stream.mcu_imu_link_imr_data_handler(sample_message({2400, 10}, {2400, 20}));
    return !tilt.empty();
  };
  EXPECT_FALSE(is_fed());
  state.timed_type = TimedType::kReal;
  EXPECT_TRUE(is_fed());
  begin();
  for (const auto& [scene, fed] : {std::pair{10, false}, {11, true}, {20, true}, {21, false}}) {
    state.scene = scene;
    EXPECT_EQ(is_fed(), fed) << scene;
  }
}

TEST_F(Imu, IgnoresShortMessagesAndAnswersThatAreNoHeader) {
  const Bytes header = header_message(), sample = sample_message({}, {2400, 10});
  begin();
  stream.mcu_imu_link_imr_head_handler(ByteView(header).first(512));
  stream.mcu_imu_link_imr_head_handler(header_message(1));
  stream.mcu_imu_link_imr_data_handler(sample);
  stream.mcu_imu_link_imr_head_handler(header);
  stream.mcu_imu_link_imr_head_handler(header);
  stream.mcu_imu_link_imr_data_handler(ByteView(sample).first(50));
  stream.mcu_imu_link_imr_data_handler(header);
  end();
  EXPECT_EQ(test::read_file(kFile), chars_of(header).substr(1));
}

// A recording cut short in its first seconds still leaves a file that a reader accepts; the
// samples keep going to the card in batches.
TEST_F(Imu, TheHeaderReachesTheFileAtTheNextTickAndTheSamplesInBatches) {
  const Bytes header = header_message(), sample = sample_message({}, {2400, 10});
  begin();
  tick();
  stream.mcu_imu_link_imr_head_handler(header);
  stream.mcu_imu_link_imr_data_handler(sample);
  EXPECT_EQ(std::filesystem::file_size(kFile), 0U);
  tick();
  EXPECT_EQ(std::filesystem::file_size(kFile), 512U + 32);
  stream.mcu_imu_link_imr_data_handler(sample);
  tick(2);
  EXPECT_EQ(std::filesystem::file_size(kFile), 512U + 32);
  EXPECT_TRUE(stream.imr_file_open());
  end();
  EXPECT_FALSE(stream.imr_file_open());
  const std::string file = test::read_file(kFile);
  EXPECT_EQ(file.substr(0, 512), chars_of(header).substr(1));
  EXPECT_EQ(file.size(), 512U + 2 * 32);
  EXPECT_EQ(digests.take().size(), 1U);
}

TEST_F(Imu, AStopClosesTheFileWhileTheHeaderIsStillMissing) {
  for (const Result result : {kOk, kErrFailed}) {
    request_result = result;
    begin();
    end();
    EXPECT_EQ(digests.take().size(), 1U);
    requests = 0;
    tick(3 * kTicksPerSecond);
    EXPECT_EQ(requests, 0);
  }
}

TEST_F(Imu, ReportsMissingHeadersAndMissingSamples) {
  begin();
  tick(2 * (kTicksPerSecond + 1));
  EXPECT_TRUE(stream.mcu_imu_data_link_normal());
  tick(kTicksPerSecond + 1);
  EXPECT_FALSE(stream.mcu_imu_data_link_normal());
  stream.mcu_imu_link_imr_head_handler(header_message());
  EXPECT_TRUE(stream.mcu_imu_data_link_normal());

  tick(5);
  EXPECT_FALSE(stream.mcu_imu_work_normal());
  stream.mcu_imu_link_imr_data_handler(sample_message({}, {2400, 10}));
  EXPECT_TRUE(stream.mcu_imu_work_normal());
}

}  // namespace
}  // namespace qz::nav
