/*
 * Checks the static levelling and the walking alignment on made-up epochs, then the angle
 * tracker's log and its small filter. The log is one per process and shared by all trackers, so
 * the log test depends on no debug folder having been set and closes the log before it reads the
 * file back.
 */
#include "libs/inclino/tilt/walk_align.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>

#include "libs/inclino/nav/strapdown.h"
#include "libs/inclino/tilt/angle_track.h"

namespace {

using namespace qz::inclino;

CLCData still(const Vector3d& acc, double t) {
  CLCData epoch;
  epoch.acc = acc;
  epoch.imutime = t;
  return epoch;
}

TEST(WalkAlign, StaticLevellingOfTheRelativeHeadingAlignment) {
  const double g = nav_consts.gravity0;
  const struct {
    Vector3d acc;
    int result;
  } cases[] = {
      {{0, 0, g}, 0}, {{g * std::sin(0.4), 0, g * std::cos(0.4)}, 7},  // 23 degrees
  };
  for (const auto& c : cases) {
    WalkAlign align(100, 15);
    int result = 5;
    // Result 5 means that levelling is still running; the limit of 100 calls ends the loop should
    // it never settle.
    int calls = 0;
    while (result == 5 && calls < 100) result = align.process5(still(c.acc, 0.01 * calls++), 1);
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(calls, 41);  // the first judged at the 11th, then 31 quiet ones
    EXPECT_EQ(align.bstatic, c.result == 0);
  }
}

TEST(WalkAlign, WalkingAlignmentWorksAgainAfterARestart) {
  WalkAlign align(100, 15);
  align.regetstatic();
  CLCData epoch = still(Vector3d(0, 0, 9.8), 0);
  epoch.bgnss = true;
  epoch.status = kRtkFixed;
  epoch.vel = {0.01, -1.2, 0};  // due south, across ±180 degrees
  for (int i = 0; i < 6; ++i) {
    // The small east component flips the course between about +179.5 and -179.5 degrees. A plain
    // mean of the two would come out near 0, due north, so this passes only if the averaging copes
    // with the wrap.
    epoch.vel.x() = i % 2 ? 0.01 : -0.01;
    align.process3(epoch);
  }
  ASSERT_TRUE(align.baligned);
  // Either sign of 180 degrees is right, hence the absolute value.
  EXPECT_NEAR(std::abs(align.att[2]), M_PI, 0.02);
  EXPECT_EQ(align.winlen, 100);
}

TEST(AngleTrack, LogOnlyWhereItIsAskedFor) {
  // Without a debug folder the tracker writes nothing, in particular not into the working folder.
  AngleTracker tracker;
  AttTrackCfg cfg{};
  Vector3d out;
  // The tracker's first epoch is where it would open its log, so one call is enough to show that
  // it does not.
  tracker.AngleTrack_Process_DualAngle({0.01, Vector3d::Zero(), {0, 0, 9.80665}}, cfg, out);
  EXPECT_FALSE(std::filesystem::exists("log_singleangle.txt"));

  // The process id keeps test processes running at the same time out of each other's folder.
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("inclino_at_" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder);
  fileopen_at((folder.string() + "/").c_str());
  outfile_at(1, "%d %s\n", 7, "kept");
  outfile_at(0, "dropped\n");
  fileclose_at();
  outfile_at(1, "after closing\n");
  std::ifstream in(folder / "log_singleangle.txt");
  const std::string text((std::istreambuf_iterator<char>(in)), {});
  EXPECT_EQ(text, "7 kept\n");
  fileopen_at("");  // only a notice
  outfile_at(1, "nowhere\n");
  EXPECT_FALSE(std::filesystem::exists("log_singleangle.txt"));
  std::filesystem::remove_all(folder);
}

TEST(AngleTrack, FilterSettersAndTheInputReset) {
  kalmanfilter kf;
  kf.Pxk << 1, 2, 3, 4;
  const double v[2] = {0.5, -0.25}, sigma[2] = {2, 3}, z[1] = {1.5};
  kf.setxk(v);
  kf.setPxk(sigma);
  kf.setQk(sigma);
  // The index picks the deviation to square: sigma[0] = 2 gives Rk = 4.
  kf.setRk(sigma, 0);
  kf.setzk(z);
  kf.setHk(3, 4);
  kalmanfilterinit(kf, 1, 2);
  EXPECT_EQ(kf.xk, Eigen::Vector2d(0.5, -0.25));
  // The setter squares the deviations onto the diagonal and leaves the off-diagonal 2 and 3 as
  // they were.
  EXPECT_EQ(kf.Pxk, (Eigen::Matrix2d() << 4, 2, 3, 9).finished());
  EXPECT_EQ(kf.Qk, Eigen::Vector2d(4, 9).asDiagonal().toDenseMatrix());
  EXPECT_EQ(kf.Rk, 4);
  EXPECT_EQ(kf.zk, 1.5);
  EXPECT_EQ(kf.Hk, Eigen::RowVector2d(1, 0));

  AngleTrackData d{0.01, {1, 2, 3}, {4, 5, 6}};
  AngleTrackData_Rest(&d);
  EXPECT_EQ(d.dt, 0);
  EXPECT_EQ(d.gyro, Vector3d::Zero());
  EXPECT_EQ(d.acc, Vector3d::Zero());
}

}  // namespace
