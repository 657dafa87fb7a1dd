/*
 * Drives a SolverDriver from outside, with a mocked solver in place of the real one. The fixture
 * hands the driver a factory, which makes a mock and keeps its address and callbacks, so
 * expectations can be set only after a start has succeeded. Input goes in through pipes and a
 * shared image region, and results come back as mocked calls, published events or files in the
 * project folder. These arrive asynchronously, so the tests poll for them or wait on the event
 * queue.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <opencv2/core/mat.hpp>

#include "framework/bus/event_queue.h"
#include "framework/util/nmea.h"
#include "framework/util/text.h"
#include "messages/events.h"
#include "services/qz_slam/files.h"
#include "services/qz_slam/solver/solver_driver.h"
#include "services/qz_slam/solver/solver_params.h"
#include "tests/support/files.h"
#include "tests/support/wait.h"

namespace qz::laser {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::_;
using testing::Field;

class MockSolver : public Solver {
 public:
  MOCK_METHOD(void, push_frame, (const hld::Frame&), (override));
  MOCK_METHOD(void, push_imu, (const ImuSample&), (override));
  MOCK_METHOD(void, push_image, (int, double, const cv::Mat&), (override));
  MOCK_METHOD(void, push_sentence, (std::string_view), (override));
  MOCK_METHOD(void, push_time_difference, (const TIME_DIFF_STRUCT&), (override));
  MOCK_METHOD(std::optional<laserSlamPosData>, control_point, (const Vector3&), (override));
  MOCK_METHOD(void, stop, (), (override));
  MOCK_METHOD(void, stop_and_generate_map, (), (override));
};

std::string sentence(const std::string& body) {
  // NMEA framing: the checksum covers the text between $ and *, so the body is passed without
  // either and the sum follows as two hex digits.
  return format("$%s*%02X\r\n", body.c_str(), nmea_checksum(body));
}

void write_pipe(const char* path, ByteView bytes) {
  // A failed ASSERT returns from this helper only; the calling test runs on.
  ASSERT_EQ(FIFO_Write(FIFO_Open(path, PipeMode::kBlocking), bytes), std::ssize(bytes));
}

class Driver : public testing::Test {
 protected:
  // The correction file is written before laser_slam_init is called. A constructor cannot use
  // ASSERT, hence the EXPECT.
  Driver() {
    test::write_file(kAngleCorrectionPath, hld::format_angle_correction({{}}));
    EXPECT_TRUE(driver_.laser_slam_init());
  }

  // Leaves project_ at the new project's folder, where later checks look for its files. The
  // default abort token can never be triggered.
  bool start(const std::string& name, bool navigation_folders = true,
             const std::stop_token& abort = {}) {
    project_ = fs::path(kProjectRoot) / name;
    if (navigation_folders) make_navigation_folders();
    project_start_info project{.color = {1}};
    set_text(project.path, project_.native());
    return driver_.laser_slam_start(*solver_params_for(project), project.color, abort);
  }

  void make_navigation_folders() {
    for (const char* folder : {"GPS/Rtk", "GPS/Ctrl"}) fs::create_directories(project_ / folder);
  }

  bool stop() { return driver_.laser_slam_stop(project_stop_reason::kNormal); }

  // Gives 0 when nothing comes within 30 seconds, so a missing event shows up as a wrong id and
  // not as a hang.
  std::int32_t next_event() {
    const auto event = events_.receive(30s);
    return event ? event->header.event_id : 0;
  }

  // An action for a mocked call, and a wait for it to have run so often.
  auto count() {
    return [this] { ++calls_; };
  }
  bool reached(int calls) {
    // Compares for equality, so a count that has already gone past the number does not satisfy the
    // wait.
    return test::wait_until([&] { return calls_ == calls; });
  }

  fs::path project_;
  std::atomic<int> calls_ = 0;
  // Not owned: the driver holds the shared pointer. Stays null until the factory first succeeds,
  // and moves to the newest mock with each later solver.
  MockSolver* solver_ = nullptr;
  SolverCallbacks callbacks_;
  EventQueue events_{{MSG_ID_LSLAM_PROJECT_READY, MSG_ID_LSLAM_PROJECT_STOP}};
  bool solver_fails_ = false;
  // Declared last, so it is destroyed first, while the members that its factory and the mocked
  // actions use still exist.
  SolverDriver driver_{[this](const SLAM::SolverParams&, SolverCallbacks callbacks) {
                         if (solver_fails_) throw std::runtime_error("no memory");
                         auto solver = std::make_shared<testing::NiceMock<MockSolver>>();
                         solver_ = solver.get();
                         callbacks_ = std::move(callbacks);
                         return solver;
                       },
                       [] { return true; }};
};

TEST_F(Driver, PassesOnWholeImuRecordsHoweverThePipeCutsThem) {
  ASSERT_TRUE(start("a"));
  // GPS week and second turned into Unix time: 2300 * 604800 + 100.5 seconds, plus the 315964800
  // between the two epochs, less 18 leap seconds, gives 1707004882.5. A double holds that exactly,
  // so plain equality will do.
  EXPECT_CALL(*solver_, push_imu(Field(&ImuSample::time, 2300 * 604800 + 100.5 + 315964800 - 18)))
      .Times(2)
      .WillRepeatedly(count());
  const LIDAR_IMU_FIFO_STRUCT record{.week = 2300, .second_of_week = 100.5};
  const std::array records{record, record};
  // The cut falls at byte 100, not at a record's end: one record must come out now, and the tail
  // of the other has to be kept until the second write completes it.
  write_pipe(kLidarImuPipe, record_bytes(records).first(100));
  ASSERT_TRUE(reached(1));
  write_pipe(kLidarImuPipe, record_bytes(records).subspan(100));
  ASSERT_TRUE(reached(2));
}

TEST_F(Driver, KeepsThePositionAndAttitudeSentencesOfEachProject) {
  const std::string gga = sentence("GNGGA,120000.00,3030.0,N,11424.0,E,4,20,0.7,25.0,M,0,M,1,0001");
  const std::string rmc = sentence("GPRMC,120000.00,A,3030.0,N,11424.0,E,0.0,0.0,010125,,,R");
  const std::string gsv = sentence("GPGSV,1,1,01,05,45,120,40,,,,,,,,,,,,");
  const std::string fpd = sentence("GPFPD,2300,100.5,1,2,3");

  // A directory with the file's name cannot be opened for writing. That project must still start
  // and stop, and must not spoil the next.
  fs::create_directories("/tfcard/ZELTA_ALL/unwritable/GPS/Rtk/rtk.gga");
  ASSERT_TRUE(start("unwritable") && stop());
  ASSERT_TRUE(start("a"));
  EXPECT_CALL(*solver_, push_sentence(_)).WillRepeatedly(count());
  EXPECT_CALL(*solver_, stop_and_generate_map());
  write_pipe(kSlamRtcmPipe, bytes_of(gga + gsv + "\xd3\x01noise" + rmc));
  // Two of the four pieces count: the GSV sentence and the noise are dropped. The wait also fixes
  // the order in the file, since the next sentences come through another pipe and could otherwise
  // overtake rmc.
  ASSERT_TRUE(reached(2));
  write_pipe(kSlamFpdPipe, bytes_of(fpd + fpd + fpd));
  ASSERT_TRUE(test::wait_until([&] {
    return test::read_file(project_ / "GPS/Rtk/rtk.gga") == gga + rmc + fpd + fpd + fpd;
  }));
  ASSERT_TRUE(stop());
}

TEST_F(Driver, PushesEachNewImage) {
  ASSERT_TRUE(start("a"));
  EXPECT_CALL(*solver_, push_image(1, _, Field(&cv::Mat::cols, 3))).WillRepeatedly(count());
  const ImageRegion region = map_image_region(1);
  region->rows = 2;
  region->cols = 3;
  region->type = CV_8UC3;
  // 2 rows * 3 columns * 3 bytes = 18, and 12 more that the length must include.
  region->blob_length = 30;
  for (int image = 1; image <= 2; ++image) {
    // Only the time changes between the images, and it is stored after the header is complete.
    // Waiting for each push keeps the second time from replacing the first before it is noticed.
    store_image_time(*region, 100 + image);
    ASSERT_TRUE(reached(image));
  }
}

TEST_F(Driver, AnswersControlPointsOnlyWithAPose) {
  EXPECT_FALSE(driver_.control_point({}));
  ASSERT_TRUE(start("a"));
  // Exactly two calls may reach the solver, though three follow. The one before the ready state
  // must be turned away by the driver; if it got through, it would use up the nullopt and the
  // later answers would shift.
  EXPECT_CALL(*solver_, control_point(_))
      .WillOnce(testing::Return(std::nullopt))
      .WillOnce(testing::Return(laserSlamPosData{.x = 2}));
  EXPECT_FALSE(driver_.control_point({}));
  callbacks_.state(2, 0, 0);
  EXPECT_EQ(next_event(), MSG_ID_LSLAM_PROJECT_READY);
  EXPECT_FALSE(driver_.control_point({}));
  EXPECT_EQ(driver_.control_point({}).value().x, 2);
}

TEST_F(Driver, AStartWaitsForTheLastMapAndThenClearsItsFolder) {
  const fs::path frames = "/userdata/ZELTA_ALL/Site A/SLAM_DATA/TMP_1.bin";
  ASSERT_TRUE(start("Site A"));
  // The delay gives the next start time to overtake the map. The file is written at the end of it,
  // so a folder cleared too early would not be empty afterwards.
  EXPECT_CALL(*solver_, stop_and_generate_map()).WillOnce([&] {
    std::this_thread::sleep_for(300ms);
    test::write_file(frames, "frames");
    ++calls_;
  });
  ASSERT_TRUE(stop() && start("Site A"));
  EXPECT_EQ(calls_, 1);
  EXPECT_TRUE(fs::is_empty(frames.parent_path()));
}

// The navigation service makes the folders as it takes the start, or never.
TEST_F(Driver, AStartWaitsAWhileForTheNavigationFolders) {
  const std::jthread late_folders([folder = fs::path(kProjectRoot) / "late"] {
    std::this_thread::sleep_for(1s);
    for (const char* name : {"GPS/Rtk", "GPS/Ctrl"}) fs::create_directories(folder / name);
  });
  ASSERT_TRUE(start("late", false));
  ASSERT_TRUE(stop());

  const auto began = std::chrono::steady_clock::now();
  EXPECT_FALSE(start("never", false));
  EXPECT_LT(std::chrono::steady_clock::now() - began, 30s);
  ASSERT_TRUE(start("next"));
  ASSERT_TRUE(stop());
}

// A shutdown during the wait: the folders come within its bound, but too late for the power.
TEST_F(Driver, AStartGivesUpItsWaitForTheNavigationFoldersWhenAsked) {
  // Declared before the thread that refers to it, so the thread is joined before this is
  // destroyed.
  std::stop_source abort;
  std::jthread late_folders([&abort, folder = fs::path(kProjectRoot) / "given up"] {
    std::this_thread::sleep_for(200ms);
    abort.request_stop();
    std::this_thread::sleep_for(2s);
    for (const char* name : {"GPS/Rtk", "GPS/Ctrl"}) fs::create_directories(folder / name);
  });
  EXPECT_FALSE(start("given up", false, abort.get_token()));
  // Still null, so the start gave up before it asked for a solver.
  EXPECT_EQ(solver_, nullptr);
  late_folders.join();
  ASSERT_TRUE(start("next"));
  ASSERT_TRUE(stop());
}

TEST_F(Driver, AStartWithoutASolverOrAClearedFrameFolderFailsAndTheNextWorks) {
  solver_fails_ = true;
  EXPECT_FALSE(start("a"));
  solver_fails_ = false;

  // A file system mounted in the folder of the frame files keeps it from being cleared.
  project_start_info stuck;
  set_text(stuck.path, kProjectRoot + std::string("/stuck"));
  // Taken from the same parameters that the start will derive, so the mount lies inside the very
  // folder it has to clear.
  const fs::path mount_point = fs::path(solver_params_for(stuck)->strTempFolder) / "mounted";
  fs::create_directories(mount_point);
  const std::string mount = "mount -t tmpfs stuck '" + mount_point.native() + "'";
  ASSERT_EQ(std::system(mount.c_str()), 0);
  EXPECT_FALSE(start("stuck"));
  ASSERT_EQ(std::system(("umount '" + mount_point.native() + "'").c_str()), 0);

  ASSERT_TRUE(start("b"));
  EXPECT_CALL(*solver_, stop_and_generate_map());
  ASSERT_TRUE(stop());
  EXPECT_EQ(next_event(), MSG_ID_LSLAM_PROJECT_STOP);
}

TEST_F(Driver, AMapThatThrowsIsReportedAndStillEndsTheProject) {
  ASSERT_TRUE(start("a"));
  // The exception must not escape: stop() still succeeds, the stop event still comes, and the
  // error is left for report() to give.
  EXPECT_CALL(*solver_, stop_and_generate_map()).WillOnce(testing::Throw(std::runtime_error("x")));
  ASSERT_TRUE(stop());
  EXPECT_EQ(next_event(), MSG_ID_LSLAM_PROJECT_STOP);
  LSLAM_NOTIFY_STRUCT record;
  driver_.report(record);
  EXPECT_EQ(record.processErrcode, LASER_ERR_SLAM_COLLAPSE);
  EXPECT_EQ(record.solverErrorCode, 7);
}

TEST_F(Driver, AControlPointFileThatStaysOpenCostsTheMap) {
  ASSERT_TRUE(start("a"));
  // Stays open until the test returns, so it is still held throughout the stop. The solver is then
  // stopped without being asked for a map.
  const std::ofstream held(project_ / "GPS/Ctrl/ctrl.point");
  EXPECT_CALL(*solver_, stop());
  EXPECT_CALL(*solver_, stop_and_generate_map()).Times(0);
  ASSERT_TRUE(stop());
  EXPECT_EQ(next_event(), MSG_ID_LSLAM_PROJECT_STOP);
}

}  // namespace
}  // namespace qz::laser
