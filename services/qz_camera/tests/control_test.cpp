#include <gtest/gtest.h>

#include <utility>

#include "services/qz_camera/control/camera_machine.h"
#include "services/qz_camera/time/htime_client.h"

namespace qz::camera {
namespace {

using enum ProcessStatus;

class Machine : public testing::Test, public CaptureControl {
 protected:
  Machine() { machine_.become_ready(); }

  void set_storage(bool store_photos) override { storage_ = store_photos; }
  void begin_project(const project_start_info&) override { calls_ += "begin "; }
  bool rk_mpi_start() override { return calls_ += "start ", works_; }
  bool rk_mpi_stop() override { return calls_ += "stop ", works_; }
  void finish_project() override { calls_ += "finish "; }

  void submit_start(project_scene scene, std::string_view path = "/tfcard/ZELTA_ALL/a") {
    project_start_info project{.scene = scene, .store_raw = 1};
    set_text(project.path, path);
    machine_.submit_start(project);
  }

  // The calls of one tick.
  std::string tick() {
    machine_.tick();
    return std::exchange(calls_, "");
  }

  std::string run(CameraCommand command) {
    machine_.submit(command);
    return tick();
  }

  std::string calls_;
  bool works_ = true;
  bool storage_ = false;
  CameraMachine machine_{*this};
};

TEST_F(Machine, RunsAProjectWithAPause) {
  EXPECT_EQ(run(CAMERA_CMD_STOP), "");
  submit_start(project_scene::kIndoor);
  EXPECT_EQ(tick(), "begin start ");
  EXPECT_TRUE(storage_);
  EXPECT_EQ(run(CAMERA_CMD_PAUSE), "stop ");
  EXPECT_EQ(machine_.status(), kPaused);
  EXPECT_EQ(run(CAMERA_CMD_RESUME), "start ");
  EXPECT_EQ(run(CAMERA_CMD_REBOOT), "stop start ");
  EXPECT_EQ(run(CAMERA_CMD_PAUSE), "stop ");
  EXPECT_EQ(run(CAMERA_CMD_STOP), "finish ");
  EXPECT_EQ(machine_.status(), kReady);
}

TEST_F(Machine, AStopOrShutdownWaitsBehindAPendingCommandAndOthersAreDropped) {
  for (const CameraCommand command : {CAMERA_CMD_STOP, CAMERA_CMD_SHUTDOWN}) {
    submit_start(project_scene::kIndoor);
    machine_.submit(CAMERA_CMD_PAUSE);
    machine_.submit(command);
    EXPECT_EQ(tick(), "begin start ");
    EXPECT_EQ(tick(), "stop finish ");
    EXPECT_EQ(tick(), "");
  }
}

TEST_F(Machine, OnlyScenesOfTheImageModeCapture) {
  submit_start(project_scene::kContact);
  EXPECT_EQ(tick(), "begin ");
  EXPECT_EQ(machine_.status(), kRecording);
  submit_start(project_scene::kOutdoor, "");
  EXPECT_EQ(tick(), "start ");
  submit_start(project_scene::kIndoor, "");
  EXPECT_EQ(tick(), "");
  submit_start(project_scene::kTunnel);  // a second project, which is refused
  EXPECT_EQ(tick(), "");
  submit_start(project_scene::kTunnel, "");
  EXPECT_EQ(tick(), "stop ");
  EXPECT_EQ(run(CAMERA_CMD_STOP), "finish ");
}

TEST_F(Machine, AFailureIsFinal) {
  works_ = false;
  submit_start(project_scene::kIndoor);
  tick();
  works_ = true;
  EXPECT_EQ(run(CAMERA_CMD_STOP) + run(CAMERA_CMD_SHUTDOWN), "");
  EXPECT_EQ(machine_.status(), kError);
}

TEST(TimeClient, ConvertsOnlyWithAStableReference) {
  TimeClient client;
  SYNC_PPS_INFO_STRUCT reference{
      .unixtime = 1000, .ppsTimeLocal = 100, .secondCoe = 1.001, .syncState = SYNC_STABLED};
  client.htime_cilent_msg_handler(record_bytes(reference).first(31));
  EXPECT_EQ(client.htime_cilent_get_utc_time(), 0);
  client.htime_cilent_msg_handler(record_bytes(reference));
  EXPECT_DOUBLE_EQ(client.htime_cilent_local_to_utc_time(110), 1010.01);
  reference.syncState = SYNC_STABLE_ING;
  client.htime_cilent_msg_handler(record_bytes(reference));
  EXPECT_EQ(client.htime_cilent_local_to_utc_time(110), 0);
}

}  // namespace
}  // namespace qz::camera
