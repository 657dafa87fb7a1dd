#include <gmock/gmock.h>

#include "framework/util/text.h"
#include "messages/events.h"
#include "services/qz_nav/mcu/device_config.h"
#include "services/qz_nav/mcu/mcu_health.h"
#include "services/qz_nav/mcu/mcu_log.h"
#include "services/qz_nav/mcu/project_control.h"
#include "services/qz_nav/mcu/time_diff.h"
#include "services/qz_nav/state/tick.h"
#include "tests/support/events.h"
#include "tests/support/files.h"

namespace qz::nav {
namespace {

using enum MCU_LINK_CMD;
using testing::ElementsAre;
using testing::IsEmpty;

class Mcu : public testing::Test {
 protected:
  // The requests since the last call, as "13 00".
  std::vector<std::string> sent() { return std::exchange(requests, {}); }

  NavState state;
  std::vector<std::string> requests;
  const McuSender send = [this](MCU_LINK_CMD command, ByteView payload) {
    requests.push_back(format("%u %s", static_cast<unsigned>(command), to_hex(payload).c_str()));
    return kOk;
  };
};

TEST_F(Mcu, OnlyTheAwaitedAnswerAdvancesTheConfiguration) {
  DeviceConfig config(state, send);
  config.set_imu_config({.type = 64, .frequency_hz = 500, .serial = "SN01", .index = 2});
  const auto tick = [&](int count) {
    while (count-- > 0) config.mcu_cmd_link_device_config_status_handler(true);
  };
  tick(2);
  config.mcu_cmd_link_device_config_status_change(kSetLeapSecond);
  tick(kTicksPerSecond + 2);
  EXPECT_THAT(sent(), ElementsAre("4 0000", "4 0000"));

  for (const auto answer : {kReqPointTime, kSetTimedType, kSetLeapSecond, kSetImuParam}) {
    EXPECT_FALSE(config.done());
    config.mcu_cmd_link_device_config_status_change(answer);
    tick(1);
    config.mcu_cmd_link_device_config_status_change(answer);
    tick(1);
  }
  EXPECT_TRUE(config.done());
  EXPECT_THAT(sent(),
              ElementsAre("5 01", "2 12000000", "7 40f401534e3031" + std::string(32, '0') + "02"));
}

TEST_F(Mcu, IsReadyWhenItHasTheTimeOfItsTimeBase) {
  const std::tuple<TimedType, std::uint8_t, bool> cases[] = {
      {TimedType::kFake, 0x0B, true},  {TimedType::kFake, 0x0C, false},
      {TimedType::kFake, 0x03, false}, {TimedType::kReal, 0x0D, true},
      {TimedType::kReal, 0x0C, false}, {TimedType::kReal, 0x0B, false}};
  test::Heard<> announced(MSG_ID_MCU_READY);
  for (const auto& [type, flags, ready] : cases) {
    state.timed_type = type;
    state.mcu_ready = false;
    McuHealth health(state, send);
    const mcu_heart_beat beat{
        .mcu_state = 2, .time_flags = flags, .imu_state = 5, .imu_present = 1};
    health.mcu_cmd_link_heart_beat_set(beat);
    health.mcu_cmd_link_heart_beat_set(beat);
    EXPECT_EQ(state.mcu_ready, ready) << int{flags};
    EXPECT_EQ(announced.take().size(), ready ? 1U : 0U);
  }
}

class Projects : public Mcu {
 protected:
  Projects() { state.mcu_ready = true; }
  void tick(int count = 1) {
    while (count-- > 0) control.mcu_cmd_link_project_ctrl_handler();
  }
  void accept() {
    tick();
    control.mcu_cmd_link_project_ctrl_result_handler();
  }

  ProjectControl control{state, send};
};

TEST_F(Projects, AStopWaitsForTheStartToBeSettled) {
  control.request_start({.folder = "/a"});
  tick();
  control.request_stop();
  accept();
  EXPECT_TRUE(state.recording());
  accept();
  EXPECT_FALSE(state.recording());
  EXPECT_THAT(sent(), ElementsAre("13 00", "13 01"));
}

TEST_F(Projects, AStopTakesEffectWithoutTheMicrocontrollerAndTheNextStartWaitsForIt) {
  for (const bool lost : {false, true}) {
    control.request_start({.folder = "/a"});
    accept();
    state.mcu_ready = !lost;
    control.request_stop();
    control.request_start({.folder = "/b"});
    tick(3 * kTicksPerSecond - 1);
    EXPECT_EQ(state.running_project()->folder, "/a");
    tick();
    EXPECT_FALSE(state.recording());
    state.mcu_ready = true;
    accept();
    EXPECT_EQ(state.running_project()->folder, "/b");
    control.request_stop();
    accept();
  }
}

TEST_F(Projects, AStartThatIsNotAcceptedInTimeIsDropped) {
  control.request_start({.folder = "/a"});
  tick(3 * kTicksPerSecond);
  accept();
  EXPECT_FALSE(state.recording());
}

// Only the user-experience service's next permission tries it again: sent with the project
// command, it would change the time inside the project.
TEST_F(Projects, AnUnansweredChangeOfTimeBaseIsGivenUpAndNeverSentWithAStart) {
  control.timed_type_accepted();  // of the configuration
  control.request_timed_type(TimedType::kReal);
  tick(kTicksPerSecond);
  control.timed_type_accepted();  // too late
  EXPECT_EQ(state.timed_type, TimedType::kFake);
  control.request_start({.folder = "/a"});
  accept();
  EXPECT_TRUE(state.recording());
  EXPECT_EQ(state.timed_type, TimedType::kFake);
  control.request_stop();
  accept();

  control.request_timed_type(TimedType::kReal);
  control.timed_type_accepted();
  EXPECT_EQ(state.timed_type, TimedType::kReal);
  EXPECT_THAT(sent(), ElementsAre("5 00", "13 00", "13 01", "5 00"));
}

TEST_F(Mcu, TimeDifferencesAreMarkedWhereRealTimeBecameReady) {
  const std::string path = "/tfcard/a/GPS/Time/time.diff";
  const std::string entry =
      "realTime: 000000002318 123456.500000\r\nfakeTime: 000000002318 123400.250000\r\n\r\n";
  test::write_file(path, "old");
  TimeDiffRecorder recorder(state);
  ASSERT_EQ(recorder.time_diff_fifo_init(), kOk);
  const auto receive = [&](bool real_time_ready) {
    recorder.follow_project();
    recorder.mcu_cmd_time_diff_handler({2318, 123456.5F, 2318, 123400.25F});
    recorder.mcu_time_diff_record_buffer_handler(real_time_ready);
  };
  receive(false);
  state.begin_project({.folder = "/tfcard/a"});
  receive(false);
  EXPECT_THAT(test::read_file(path), IsEmpty());
  receive(true);
  receive(true);
  state.end_project();
  receive(true);
  EXPECT_EQ(test::read_file(path), entry + entry + "realTime ready\r\n" + entry);
}

// The card fails a batch and has room for the smaller one at the stop.
TEST_F(Mcu, TimeDifferencesEndAtTheFirstBatchThatTheCardDoesNotTake) {
  test::mount_small_disk("/tfcard/a/GPS/Time", 4096);
  state.timed_type = TimedType::kReal;
  TimeDiffRecorder recorder(state);
  ASSERT_EQ(recorder.time_diff_fifo_init(), kOk);
  state.begin_project({.folder = "/tfcard/a"});
  recorder.follow_project();
  const auto receive = [&](int records) {
    while (records-- > 0) recorder.mcu_cmd_time_diff_handler({2318, 123456.5F, 2318, 123400.25F});
    recorder.mcu_time_diff_record_buffer_handler(true);
  };
  receive(64);
  receive(10);
  state.end_project();
  recorder.follow_project();
  EXPECT_EQ(test::read_file("/tfcard/a/GPS/Time/time.diff"), "realTime ready\r\n");
}

TEST(McuLog, IsNumberedAfterThePreviousIndex) {
  for (const auto& [text, index] :
       {std::pair{"1\n", 9999U}, {"57\n", 56U}, {"0", 1U}, {"10000", 1U}, {"x", 1U}}) {
    test::write_file("/userconfig/log_index", text);
    EXPECT_EQ(mcu_log_get_file_index(), index) << text;
  }
}

}  // namespace
}  // namespace qz::nav
