#include <gtest/gtest.h>

#include <functional>
#include <utility>

#include "services/qz_slam/control/slam_chart.h"
#include "services/qz_slam/lidar/lidar_watch.h"
#include "services/qz_slam/solver/dirt_monitor.h"
#include "services/qz_slam/solver/solver_params.h"
#include "services/qz_slam/solver/solver_status.h"

namespace qz::laser {
namespace {

using enum ProcessStatus;

class Chart : public testing::Test, public ChartHost {
 protected:
  bool lidar_synchronised() const override { return synchronised_; }
  void announce_ready() override { calls_ += "ready "; }
  bool laser_start(const std::stop_token& abort) override {
    meanwhile();
    const bool given_up = gives_up_ && abort.stop_requested();
    calls_ += given_up ? "start(given up) " : "start ";
    return works_ && !given_up;
  }
  bool laser_stop() override {
    meanwhile();
    return calls_ += "stop ", works_;
  }
  void switch_lidar_off() override { calls_ += "off "; }

  // What the message thread does while the host carries out a start or a stop.
  void meanwhile() {
    if (const auto action = std::exchange(meanwhile_, nullptr)) action();
  }

  std::string tick_thrice(int ticks = 3) {
    for (int tick = 0; tick < ticks; ++tick) chart_.laser_fsm_process();
    return std::exchange(calls_, "");
  }

  std::string run(LaserCommand command) {
    EXPECT_TRUE(chart_.accepts(command, "test"));
    chart_.submit(command);
    return tick_thrice();
  }

  // A start whose outcome is not judged yet, as while the host still carries it out.
  void begin_start() {
    ASSERT_TRUE(chart_.accepts(LASER_CMD_START, "test"));
    chart_.submit(LASER_CMD_START);
    chart_.laser_fsm_process();
    ASSERT_EQ(std::exchange(calls_, ""), "start ");
  }

  void shut_down() {
    ASSERT_TRUE(chart_.accepts(LASER_CMD_SHUTDOWN, "test"));
    chart_.submit(LASER_CMD_SHUTDOWN);
    EXPECT_FALSE(chart_.accepts(LASER_CMD_SHUTDOWN, "test"));
  }

  std::string calls_;
  std::function<void()> meanwhile_;
  bool synchronised_ = true;
  bool works_ = true;
  bool gives_up_ = true;
  SlamChart chart_{*this};
};

TEST_F(Chart, AnEarlyStartWaitsForTheLidar) {
  synchronised_ = false;
  EXPECT_EQ(run(LASER_CMD_START), "");
  chart_.laser_fsm_init();
  EXPECT_EQ(tick_thrice(), "");
  EXPECT_FALSE(chart_.accepts(LASER_CMD_START, "test"));
  synchronised_ = true;
  EXPECT_EQ(tick_thrice(), "ready start ");
  EXPECT_EQ(chart_.status(), kRecording);
}

TEST_F(Chart, ACommandOutOfPlaceBlocksNothing) {
  chart_.laser_fsm_init();
  EXPECT_EQ(run(LASER_CMD_STOP), "ready ");
  EXPECT_EQ(run(LASER_CMD_START), "start ");
  EXPECT_EQ(run(LASER_CMD_START), "");
  EXPECT_EQ(run(LASER_CMD_SHUTDOWN), "off stop ");
  EXPECT_EQ(run(LASER_CMD_SHUTDOWN), "off ");
  EXPECT_EQ(chart_.status(), kReady);
}

TEST_F(Chart, AFailureIsReportedAndTheNextStartIsTaken) {
  chart_.laser_fsm_init();
  tick_thrice();
  for (const bool stop_fails : {false, true}) {
    works_ = stop_fails;
    EXPECT_EQ(run(LASER_CMD_START), "start ");
    works_ = false;
    EXPECT_EQ(run(LASER_CMD_STOP), stop_fails ? "stop " : "");
    EXPECT_EQ(chart_.status(), kError);
    EXPECT_EQ(run(LASER_CMD_STOP), "");
    EXPECT_EQ(run(LASER_CMD_START), "start ");
    EXPECT_EQ(chart_.status(), kError);
    EXPECT_EQ(run(LASER_CMD_SHUTDOWN), "off ");
    works_ = true;
    EXPECT_EQ(run(LASER_CMD_START), "start ");
    EXPECT_EQ(chart_.status(), kRecording);
    EXPECT_EQ(run(LASER_CMD_STOP), "stop ");
    EXPECT_EQ(chart_.status(), kReady);
  }
}

// The stop of a start that the host is still carrying out.
TEST_F(Chart, AStopDuringAStartFollowsItOrIsDroppedWithIt) {
  chart_.laser_fsm_init();
  tick_thrice();
  for (const bool start_works : {true, false}) {
    works_ = start_works;
    begin_start();
    EXPECT_FALSE(chart_.accepts(LASER_CMD_START, "test"));
    ASSERT_TRUE(chart_.accepts(LASER_CMD_STOP, "test"));
    chart_.submit(LASER_CMD_STOP);
    EXPECT_FALSE(chart_.accepts(LASER_CMD_STOP, "test"));
    works_ = true;
    EXPECT_EQ(tick_thrice(), start_works ? "stop " : "");
    EXPECT_EQ(chart_.status(), start_works ? kReady : kError);
    EXPECT_EQ(run(LASER_CMD_START), "start ");
    EXPECT_EQ(run(LASER_CMD_STOP), "stop ");
  }
}

// The power goes a few seconds after a shutdown, and a start or a stop may take longer.
TEST_F(Chart, AShutdownDuringAStartOrAStopSwitchesTheLidarOffAtOnce) {
  chart_.laser_fsm_init();
  tick_thrice();
  const auto shut_down = [this] { this->shut_down(); };
  const auto stop = [this] {
    ASSERT_TRUE(chart_.accepts(LASER_CMD_STOP, "test"));
    chart_.submit(LASER_CMD_STOP);
  };
  // A stop and a shutdown from the app, or a shutdown and the stop with which qz_ux answers it.
  const auto stop_and_shut_down = [=] { stop(), shut_down(); };
  const auto shut_down_and_stop = [=] { shut_down(), stop(); };
  // What the message thread sends just before the host carries the command out, or meanwhile.
  enum When { kBefore, kDuring };
  struct Case {
    LaserCommand command;
    When when;
    std::function<void()> send;
    bool gives_up;
    const char* calls;
    ProcessStatus status;
  };
  const Case cases[] = {
      {LASER_CMD_START, kDuring, shut_down, true, "off start(given up) off ", kError},
      {LASER_CMD_START, kDuring, shut_down, false, "off start off stop ", kReady},
      {LASER_CMD_START, kDuring, stop_and_shut_down, true, "off start(given up) off ", kError},
      {LASER_CMD_START, kDuring, shut_down_and_stop, true, "off start(given up) off ", kError},
      {LASER_CMD_START, kDuring, shut_down_and_stop, false, "off start off stop ", kReady},
      {LASER_CMD_START, kBefore, shut_down, true, "off start(given up) off ", kError},
      {LASER_CMD_STOP, kDuring, shut_down, true, "off stop off ", kReady},
      {LASER_CMD_STOP, kBefore, shut_down, true, "off stop off ", kReady},
  };
  for (std::size_t row = 0; row < std::size(cases); ++row) {
    SCOPED_TRACE(row);
    const auto& [command, when, send, gives_up, calls, status] = cases[row];
    if (command == LASER_CMD_STOP) {
      ASSERT_EQ(run(LASER_CMD_START), "start ");
    }
    gives_up_ = gives_up;
    ASSERT_TRUE(chart_.accepts(command, "test"));
    chart_.submit(command);
    if (when == kBefore) send();
    if (when == kDuring) meanwhile_ = send;
    EXPECT_EQ(tick_thrice(4), calls);
    EXPECT_EQ(chart_.status(), status);
    EXPECT_EQ(run(LASER_CMD_START), "start ");
    EXPECT_EQ(run(LASER_CMD_STOP), "stop ");
  }
}

// The start-up switches the lidar on.
TEST_F(Chart, AShutdownDuringTheStartUpIsCarriedOutOnceReady) {
  synchronised_ = false;
  for (const bool before_the_chart : {true, false}) {
    if (before_the_chart) chart_.submit(LASER_CMD_SHUTDOWN);
    chart_.laser_fsm_init();
    if (!before_the_chart) chart_.submit(LASER_CMD_SHUTDOWN);
    EXPECT_FALSE(chart_.accepts(LASER_CMD_START, "test"));
    synchronised_ = true;
    EXPECT_EQ(tick_thrice(), "ready off ");
    synchronised_ = false;
  }
}

class Watch : public testing::Test {
 protected:
  // Returns how many of them announced the end of a swap.
  int receive(int packets, bool capturing = false) {
    int announcements = 0;
    while (packets-- > 0) announcements += watch_.on_packet(frame_, capturing);
    return announcements;
  }

  void pass(int steps, bool link, int packets_per_step = 0) {
    while (steps-- > 0) {
      receive(packets_per_step);
      const auto [link_event, rate_event] = watch_.step(link, now_ += 0.1);
      if (link_event) links_.emplace_back(link_event->link_status, link_event->unlink_gap);
      if (rate_event) rates_.emplace_back(rate_event->rate_status, rate_event->rate);
    }
  }

  using Events = std::vector<std::pair<int, double>>;
  Events links_, rates_;
  std::vector<std::uint8_t> frame_ = std::vector<std::uint8_t>(630);
  double now_ = 0;
  LidarWatch watch_;
};

TEST_F(Watch, ReportsALostLinkEveryTenSecondsAndAtItsReturn) {
  pass(250, false);
  pass(1, true);
  EXPECT_EQ(links_, (Events{{0, 10}, {0, 20}, {1, 25}}));
  EXPECT_FALSE(watch_.stream_error());
}

TEST_F(Watch, TwoSecondsOfSilenceAreAnErrorUntil4500PacketsHaveCome) {
  pass(19, true);
  EXPECT_FALSE(watch_.stream_error());
  pass(1, true);
  receive(4499);
  EXPECT_TRUE(watch_.stream_error());
  receive(1);
  EXPECT_FALSE(watch_.stream_error());
}

TEST_F(Watch, ReportsTheRateWhenItCrosses8000) {
  for (const int packets_per_step : {800, 799, 700, 800}) pass(100, true, packets_per_step);
  EXPECT_EQ(rates_, (Events{{0, 7990}, {1, 8000}}));
}

TEST_F(Watch, FollowsTheClockStateOfFullSizePackets) {
  for (const auto& [size, state, expected] :
       {std::tuple{630, 112, true}, {629, 0, true}, {630, 111, false}}) {
    frame_.resize(size);
    frame_[589] = state;
    receive(1);
    EXPECT_EQ(watch_.synchronised(), expected);
  }
}

TEST_F(Watch, ABatterySwapIsNoFaultAndEndsOnlyOutsideACapture) {
  for (const bool capturing : {true, false}) {
    watch_.begin_battery_swap();
    pass(300, false);
    EXPECT_FALSE(watch_.connected() || watch_.stream_error());
    EXPECT_EQ(receive(10'000, capturing), 1);
    EXPECT_EQ(watch_.in_battery_swap(), capturing);
  }
  EXPECT_EQ(links_, Events{});
}

LSLAM_NOTIFY_STRUCT report_of(SolverStatus& status) {
  LSLAM_NOTIFY_STRUCT record;
  status.report(record);
  return record;
}

TEST(SolverStatus, AnnouncesTheInitialisationAndEachFaultOnce) {
  SolverStatus status;
  EXPECT_FALSE(status.laser_slam_state_out(1, 1, 0, true));
  EXPECT_TRUE(status.laser_slam_state_out(3, 1, 0, true));
  EXPECT_FALSE(status.laser_slam_state_out(2, 1, 0, true));
  status.laser_slam_state_out(4, 1, 0, true);
  status.laser_slam_progress(100, 0);
  LSLAM_NOTIFY_STRUCT record = report_of(status);
  EXPECT_EQ(std::tuple(record.processErrcode, record.solverErrorCode, record.progress),
            std::tuple(256 + 8, 7, 100));
  status.laser_slam_state_out(4, 1, 0, true);
  record = report_of(status);
  EXPECT_EQ(std::tuple(record.processErrcode, record.solverErrorCode, record.progress),
            std::tuple(0, 7, 0));
}

TEST(SolverStatus, GivesTheInitialisationThirtySeconds) {
  SolverStatus status;
  int steps = 1;
  while (!status.step_watchdog(true)) ++steps;
  EXPECT_EQ(steps, 300);
  for (int i = 0; i < 2; ++i) EXPECT_EQ(report_of(status).processErrcode, 4u);
  status.end_project();
  EXPECT_EQ(report_of(status).processErrcode, 0u);
}

TEST(DirtMonitor, MoreThanAFifthIsDirty) {
  DirtMonitor monitor;
  for (const double ratio : {0.21, 0.2, 1.0, 1.5, 0.3, std::numeric_limits<double>::quiet_NaN()}) {
    monitor.update(ratio);
    EXPECT_EQ(monitor.laser_slam_get_dirt_flag(), ratio == 0.21 || ratio == 1.0 || ratio == 0.3);
  }
}

std::optional<SLAM::SolverParams> params_for(std::string_view path, std::uint8_t color = 0) {
  project_start_info project{.scene = project_scene::kIndoor, .color = {color}};
  set_full_text(project.path, path);
  return solver_params_for(project);
}

TEST(SolverParams, ComeFromTheProject) {
  const auto params = params_for("/tfcard/ZELTA_ALL/Site A").value();
  EXPECT_EQ(params.strTempFolder, "/userdata/ZELTA_ALL/Site A/SLAM_DATA");
  EXPECT_EQ(params.strOutFolder, "/tfcard/ZELTA_ALL/Site A/SLAM_DATA");
  EXPECT_EQ(params.scenceMode, 2);
  for (const auto& [color, mode] : {std::pair{0x30, -1}, {0x20, 1}, {0x40, 99}, {0x60, 0}}) {
    EXPECT_EQ(params_for("/tfcard/ZELTA_ALL/a", color)->quality_mode, mode);
  }
  EXPECT_EQ(params_for("/tfcard/ZELTA_ALL/" + std::string(200, 'x'))->strProjectFolder.size(),
            160u);
  for (const char* path : {"/tmp/a", "/tfcard/ZELTA_ALL/", "/tfcard/ZELTA_ALL/..",
                           "/tfcard/ZELTA_ALL/a/b", "/tfcard/ZELTA_ALLa"}) {
    EXPECT_FALSE(params_for(path)) << path;
  }
}

}  // namespace
}  // namespace qz::laser
