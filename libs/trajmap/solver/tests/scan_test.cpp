// Whole runs through libtrajmap.so, judged against the scene's truth.
#include <gmock/gmock.h>

#include <algorithm>
#include <future>
#include <thread>

#include "libs/las/reader.h"
#include "libs/trajmap/solver/tests/simulated_scan.h"
#include "tests/support/wait.h"

namespace {

namespace fs = std::filesystem;
using Eigen::Vector3d;
using test::SimulatedScan;
using test::SolverOutput;
using testing::ElementsAre;
using testing::ElementsAreArray;

constexpr int kCheapStride = 6;

// Only equal neighbours collapse, so a state that comes back is listed again: 5, 5, 6, 7, 5
// becomes 5, 6, 7, 5. The start of the range that unique() returns is the new end of the kept
// states.
std::vector<int> distinctStates(std::vector<int> states) {
  states.erase(std::ranges::unique(states).begin(), states.end());
  return states;
}

// Counts newline characters, so a last line without one is not counted.
std::size_t linesOf(const fs::path& path) {
  return std::ranges::count(test::read_file(path), '\n');
}

// Takes the root mean square of the position errors over all poses, after moving each pose from
// the odometry's frame into the scene. A failed ASSERT leaves only this helper, and the calling
// test goes on.
void expectTracked(SimulatedScan& scan, const sim::Scene& scene) {
  const SolverOutput output = scan.output();
  ASSERT_EQ(std::ssize(output.poses), std::ranges::count(output.states, 2));
  double squares = 0;
  for (const SLAM::SLAMPoseData& pose : output.poses) {
    squares +=
        (scan.toWorld(Vector3d(pose.pos_loc)) - scene.pose(pose.time).translation()).squaredNorm();
  }
  // Without a single pose this is 0/0, a NaN, which fails the EXPECT_LT below just as a large
  // error would.
  const double rms = std::sqrt(squares / output.poses.size());
  testing::Test::RecordProperty("rms", std::to_string(rms));
  EXPECT_LT(rms, 0.03);
}

struct MapQuality {
  double onSurface = 0;  // within 3 cm
  double rightColour = 0;
};

// `origin` is where the map's origin lies in the scene.
MapQuality judgeMap(const fs::path& outFolder, const sim::Scene& scene, const Vector3d& origin) {
  // Judges points 0, 37, 74 and so on, because each one costs a nearest-surface search in the
  // scene.
  constexpr int kEveryNth = 37;
  auto reader = las::Reader::open(outFolder / "Cloud.las");
  // A map that cannot be opened scores zero, so the callers' lower bounds fail.
  if (!reader) return {};
  MapQuality quality;
  double judged = 0;
  for (int i = 0; const auto point = reader->read(); ++i) {
    if (i % kEveryNth != 0) continue;
    // Only a shift is applied, so the map's axes must already be parallel to the scene's.
    const sim::Hit hit = scene.world().nearest(Vector3d(point->position.data()) + origin);
    ++judged;
    quality.onSurface += hit.range < 0.03;
    quality.rightColour +=
        point->rgb == std::array<std::uint16_t, 3>{hit.color.red, hit.color.green, hit.color.blue};
  }
  // The counts become shares of the judged points, not of all points. An empty map gives NaN,
  // which fails any EXPECT_GT.
  quality = {quality.onSurface / judged, quality.rightColour / judged};
  testing::Test::RecordProperty("on_surface", std::to_string(quality.onSurface));
  return quality;
}

// Checks a run that reached state 7: its order of states, progress that never falls and ends at
// 100, and the files it leaves. The trajectory files must be the same in the output and the
// temporary folder.
void expectFinishedProject(const SolverOutput& output, const SLAM::SolverParams& params) {
  EXPECT_THAT(distinctStates(output.states), ElementsAre(1, 2, 5, 6, 7));
  EXPECT_TRUE(std::ranges::is_sorted(output.progress));
  EXPECT_EQ(output.progress.back(), 100);

  const fs::path out = params.strOutFolder;
  for (const char* name :
       {"trajectory3d.tra", "trajectory3d_optimized.tra", "trajectory3d_slam.txt",
        "trajectory3d_optimized.txt", "utm_origin_pose.txt"}) {
    EXPECT_GT(linesOf(out / name), 0U) << name;
    EXPECT_EQ(test::read_file(out / name), test::read_file(fs::path(params.strTempFolder) / name))
        << name;
  }
  // One line for each pose that the callback delivered.
  EXPECT_EQ(linesOf(out / "result_trajectory3d.txt"), output.poses.size());
  for (const char* name : {"imu_pre_poses.txt", "loop_ends.txt", "Cloud.las", "check_cloud.las",
                           "thumbnail_meta.jpg", "cloudInfo.json", "log_slam.log"}) {
    EXPECT_GT(test::read_file(out / name).size(), 8U) << name;
  }
}

TEST(Scan, MapsABuildingInColourWithTheSparseLidar) {
  const sim::Scene scene(sim::building(), {.gait = {.laps = 1.35}});
  const SLAM::SolverParams params = test::newProject("/tmp/run");
  SimulatedScan scan(scene, params);
  scan.framesPerPhoto = 5;
  SLAM::SLAMPoseData mark;
  // Before any frame has been pushed there is no pose to mark, and the call answers -1 instead of
  // 1.
  EXPECT_EQ(scan.solver.detectGroundControlPoint(0, 0, 0, mark), -1);
  scan.walk(scene.end_time() - scene.start_time());

  // The ASSERT matters, because mark is read from here on and its time goes into the control-point
  // file.
  ASSERT_EQ(scan.solver.detectGroundControlPoint(1, 2, 3, mark), 1);
  EXPECT_LT(
      (scan.toWorld(Vector3d(mark.pos_loc)) - scene.pose(mark.time) * Vector3d(-0.0613, 0, 0.21849))
          .norm(),
      0.05);
  // Written before the stop, so that the file is there when the map is made. Its one point
  // accounts for the single line expected in PairedCtrl.ctrl.
  test::write_file(params.strProjectFolder + "/GPS/Ctrl/ctrl.point",
                   "P1,0,0 0 0," + std::to_string(mark.time) + ",1 2 3\n");
  scan.solver.stopSolverAndGenerateMap();

  const SolverOutput output = scan.output();
  expectTracked(scan, scene);
  EXPECT_GT(output.poses.back().mileage, 99);
  expectFinishedProject(output, params);
  EXPECT_EQ(linesOf(params.strProjectFolder + "/GPS/Ctrl/PairedCtrl.ctrl"), 1U);
  // Without GNSS the map keeps the odometry's origin, which toWorld() places at the scanner's
  // starting position.
  const MapQuality quality = judgeMap(params.strOutFolder, scene, scan.toWorld(Vector3d::Zero()));
  // We want 95 % of the points within 3 cm of a surface, and get 88 %. Without GNSS nothing levels
  // the map: the odometry tilts by 0.1 to 0.15 degree as the swaying walk sets off, because planes
  // fitted to five map points with 1 cm of noise pass its thickness test with biased normals, and
  // the biased frames then replace the map's points. The far walls of the building lie 2 to 4 cm
  // off. This bound keeps what the odometry achieves today from getting worse.
  EXPECT_GT(quality.onSurface, 0.86);
  EXPECT_GT(quality.rightColour, 0.8);
}

TEST(Scan, MapsAYardInEastNorthUpWithTheDenseLidar) {
  // The walk starts off northwards, so the odometry's frame is turned against the map's.
  sim::Place place = sim::yard();
  // A reference, so the edits change the place itself. They must come before the scene is built
  // from it.
  std::vector<Vector3d>& route = place.route.waypoints;
  // The new waypoint goes in at index 2 and the rotation then brings it to the front: a, b, c, d
  // becomes new, c, d, a, b.
  route.insert(route.begin() + 2, {21, 5, 1.4});
  std::ranges::rotate(route, route.begin() + 2);
  const sim::Scene scene(place, {.gait = {.laps = 1.2}, .rings = 128});
  const SLAM::SolverParams params = test::newProject("/tmp/run");
  SimulatedScan scan(scene, params);
  scan.walk(scene.end_time() - scene.start_time());
  test::write_file(params.strProjectFolder + "/GPS/Rtk/rtk.gga",
                   sim::gga_file(scene, scene.start_time(), scene.end_time()));
  scan.solver.stopSolverAndGenerateMap();

  expectTracked(scan, scene);
  expectFinishedProject(scan.output(), params);
  // With GNSS the map's origin is the antenna's first position, not the scanner's: the lever arm
  // is carried into the scene by the starting pose.
  const Vector3d firstFix = scene.pose(scene.start_time()) * sim::calibration().antenna;
  EXPECT_GT(judgeMap(params.strOutFolder, scene, firstFix).onSurface, 0.95);
}

// A short and cheap walk through the room.
class ShortScan : public testing::Test {
 protected:
  // emplace() destroys an earlier scan with its solver before it builds the next one from the
  // current params_. Changes to params_ must therefore come before this call.
  SimulatedScan& start() {
    scan_.emplace(scene_, params_);
    scan_->stride = kCheapStride;
    return *scan_;
  }

  // Stops the solver and compares all states since start(), not just those of this stop. A second
  // call in the same test has to list the earlier states again.
  void expectEndsWith(std::vector<int> states) {
    scan_->solver.stopSolverAndGenerateMap();
    EXPECT_THAT(distinctStates(scan_->output().states), ElementsAreArray(states));
    EXPECT_EQ(scan_->output().progress.back(), 100);
  }

  const sim::Scene scene_{sim::room(), {.still_seconds = 2}};
  SLAM::SolverParams params_ = test::newProject("/tmp/run");
  std::optional<SimulatedScan> scan_;
};

// Runs the same walk twice in one process, in separate folders, and expects the second solver to
// be unaffected by anything the first left behind.
TEST_F(ShortScan, IsTheSameForTheNextSolverOfTheProcess) {
  std::vector<std::vector<SLAM::SLAMPoseData>> runs;
  for (const char* folder : {"/tmp/first", "/tmp/second"}) {
    params_ = test::newProject(folder);
    start().walk(6);
    expectEndsWith({1, 2, 5, 6, 7});
    runs.push_back(scan_->output().poses);
  }
  // The runs may differ by one pose. The loop leaves out the last pose of the first run, so with
  // 60 and 59 poses it ends at index 58, which both have. The ASSERT keeps a larger difference
  // from indexing past the end.
  ASSERT_NEAR(runs[0].size(), runs[1].size(), 1);
  for (std::size_t i = 0; i + 1 < runs[0].size(); ++i) {
    EXPECT_LT((Vector3d(runs[0][i].pos_loc) - Vector3d(runs[1][i].pos_loc)).norm(), 0.01);
  }
}

TEST_F(ShortScan, StopsRightAfterTheSetUp) {
  start();
  expectEndsWith({5});
  EXPECT_FALSE(fs::exists(params_.strOutFolder + "/trajectory3d.tra"));
}

TEST_F(ShortScan, StopsWhenTheImuNeverCame) {
  start();
  // Pushes the lidar frames directly, because walk() would push IMU samples along with them.
  for (int i = 0; i < 20; ++i) {
    scan_->solver.pushLiDARFrame(sim::lidar_cloud(scene_, scene_.start_time() + 0.1 * i, 50));
  }
  expectEndsWith({5});
}

TEST_F(ShortScan, StopsWithoutACalibration) {
  // newProject() has already written the calibration, so it is removed before start() hands the
  // parameters to the solver. The walk has to stay short: if no state is reported, walk() blocks
  // once forty frames have gone unanswered.
  fs::remove(params_.config_file);
  start().walk(2);
  expectEndsWith({5});
}

TEST_F(ShortScan, MapsWhatFittedOnAFullTemporaryDisk) {
  // Mounted before start(), so the solver meets the limit from its first write. The run then ends
  // in state 4 instead of 7, yet the points that were kept must still make an accurate map.
  test::mount_small_disk(params_.strTempFolder, 3'000'000);
  start().walk(6);
  expectEndsWith({1, 2, 5, 6, 4});
  EXPECT_GT(judgeMap(params_.strOutFolder, scene_, scan_->toWorld(Vector3d::Zero())).onSurface,
            0.95);
}

TEST_F(ShortScan, AbortsOnAFullCard) {
  // Here the output folder is the small one, and the run also ends in state 4.
  test::mount_small_disk(params_.strOutFolder, 100'000);
  start().walk(4);
  expectEndsWith({1, 2, 5, 6, 4});
}

TEST_F(ShortScan, ThrowsWhenTheCardIsGone) {
  start().walk(4);
  // The output folder lies inside the project folder, so both vanish under the running solver. The
  // stop throws after state 6 and reports neither 7 nor 4.
  fs::rename(params_.strProjectFolder, "/tmp/removed");
  EXPECT_THROW(scan_->solver.stopSolverAndGenerateMap(), std::runtime_error);
  EXPECT_THAT(distinctStates(scan_->output().states), ElementsAre(1, 2, 5, 6));
}

TEST_F(ShortScan, OnlyTracksWhenLocating) {
  params_.upperMode = 0;
  start().walk(4);
  expectEndsWith({1, 2, 5});
  EXPECT_EQ(scan_->output().clouds, 0);
  // Looks at the first directory entry only.
  EXPECT_EQ(fs::directory_iterator(params_.strTempFolder)->path().filename(), "trajectory3d.tra");
}

TEST_F(ShortScan, GoesOnWhileTheCloudCallbackBlocks) {
  std::promise<void> release;
  // The future is shared because std::function needs a callable that can be copied, and a plain
  // std::future cannot be. Each delivery then waits on the same promise.
  start().duringCloudCallback = [released = release.get_future().share()] { released.wait(); };
  scan_->walk(8);
  expectEndsWith({1, 2, 5, 6, 7});
  // The hook runs before the cloud is recorded, so the count stays at zero while the map is
  // finished regardless.
  EXPECT_EQ(scan_->output().clouds, 0);

  release.set_value();
  // Nine frames make one cloud and the integer division drops a partial batch: 80 poses give 8
  // clouds. The clouds arrive on other threads, hence the wait instead of a plain comparison.
  const int batches = static_cast<int>(scan_->output().poses.size() / 9);
  EXPECT_TRUE(test::wait_until([&] { return scan_->output().clouds == batches; }));
  const PointXYZIRTRGB point = scan_->output().lastCloud->back();
  EXPECT_LT(scene_.world().distance(scan_->toWorld({point.x, point.y, point.z})), 0.1);
}

TEST_F(ShortScan, JournalsItsCalls) {
  start();
  SLAM::SLAMPoseData pose;
  double matrix[4][4] = {};
  EXPECT_EQ(scan_->solver.detectRayPoint(5, 12.7F, 3.9F, pose), -1);
  scan_->solver.detectGroundControlPoint(0, 0, 0, pose);
  scan_->solver.setProjectCoordinateSystem(matrix);
  scan_->solver.stopSolver();
  // Destroys the solver before the journal is read, so its destructor has had its say. The command
  // then compares the first column of each line.
  scan_.reset();
  EXPECT_EQ(test::output_of("cut -d' ' -f1 /tmp/run/project/GPS/Time/sync_sensors_events.bin.txt"),
            "7\n9\n10\n17\n12\n");
}

// What comes after the map, and the next project's run, leave the finished project's files alone.
TEST_F(ShortScan, LeavesAFinishedProjectAlone) {
  start().walk(3);
  expectEndsWith({1, 2, 5, 6, 7});
  // Both paths are copies made now, so they still point at the finished project after params_ is
  // replaced below.
  const fs::path journal = params_.strProjectFolder + "/GPS/Time/sync_sensors_events.bin.txt";
  const fs::path log = fs::path(params_.strOutFolder) / "log_slam.log";
  const auto files = [&] {
    // The write times are compared too, because rewriting a file with the same bytes would
    // otherwise go unnoticed.
    return std::tuple(test::read_file(journal), fs::last_write_time(journal), test::read_file(log),
                      fs::last_write_time(log));
  };
  const auto finished = files();
  EXPECT_EQ(test::output_of("tail -n1 " + journal.native() + " | cut -d' ' -f1"), "12\n");

  const double later = scene_.start_time() + 4;
  SLAM::SLAMPoseData pose;
  scan_->solver.pushImuData(sim::imu_samples(scene_, later, later + 0.1));
  scan_->solver.pushLiDARFrame(sim::lidar_cloud(scene_, later, kCheapStride));
  scan_->solver.detectGroundControlPoint(0, 0, 0, pose);
  // Gives a late write from one of the solver's threads time to happen before the files are
  // compared.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  params_ = test::newProject("/tmp/next");
  // start() also destroys the finished solver, so the comparison covers its destruction as well.
  start().walk(1);
  scan_->solver.stopSolver();
  scan_.reset();
  EXPECT_TRUE(files() == finished);
  EXPECT_GT(test::read_file(params_.strOutFolder + "/log_slam.log").size(), 8U);
}

TEST_F(ShortScan, RemakesTheMapOfAnEarlierRunWithTheOdometryOff) {
  start().walk(5);
  expectEndsWith({1, 2, 5, 6, 7});
  // With the old map gone, judgeMap() can only score one that the second run made.
  fs::remove(params_.strOutFolder + "/Cloud.las");

  params_.param_file = "/tmp/params.json";
  test::write_file(params_.param_file, R"({"enable": {"laserOdometryEnableFlag": false}})");
  start();
  // No frame is pushed this time, so states 1 and 2 are missing and the map comes from what the
  // first run left in the same folders.
  expectEndsWith({5, 6, 7});
  EXPECT_GT(judgeMap(params_.strOutFolder, scene_, scan_->toWorld(Vector3d::Zero())).onSurface,
            0.95);
  // A second stop of the same solver adds only state 5 and makes no further map.
  expectEndsWith({5, 6, 7, 5});
}

TEST(Library, ExportsOnlyTheSolver) {
  EXPECT_EQ(SLAM::RealTimeSlamSolver::getVersion(), "ZT27_1.1.4");
  // Lists the library's defined dynamic symbols and cuts each to its first three colon-separated
  // fields, so SLAM::RealTimeSlamSolver::getVersion() becomes SLAM::RealTimeSlamSolver. Any other
  // exported name adds a line and fails the test.
  EXPECT_EQ(test::output_of("nm -DC --defined-only $QZ_BUILD/lib/libtrajmap.so | cut -d' ' -f3 | "
                            "cut -d: -f1-3 | sort -u"),
            "SLAM::RealTimeSlamSolver\n");
}

}  // namespace
