// The install-angle search on ideal swings about a fixed tip.
#include "libs/inclino/tilt/install_search.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "libs/inclino/config/config.h"
#include "libs/inclino/nav/attitude.h"
#include "sim/scene/gnss.h"

namespace {

using Eigen::Vector3d;
using qz::inclino::CalcInstallAngle;
constexpr double kDeg = 3.14159265358979 / 180;

// The results of the four swings of a pole of 2 m about a tip at the origin, with the IMU mounted
// at (1.5, -0.7) degrees and the antenna's position off by `noise` metres per axis.
std::vector<tilt_result> swings(double noise) {
  const sim::Geodetic origin{30.5, 114.4, 25};
  const Eigen::Matrix3d mounting = qz::inclino::a2mat(Vector3d(1.5 * kDeg, -0.7 * kDeg, 0));
  std::mt19937 random(3);
  std::normal_distribution<double> normal(0, noise);
  std::vector<tilt_result> results;
  for (int swing = 0; swing < 4; ++swing) {
    // Headings of 20, 110, 200 and 290 degrees, a quarter turn between swings.
    const double heading = (20 + 90 * swing) * kDeg;
    for (std::size_t k = 0; k < CalcInstallAngle::kWindow; ++k) {
      // Two full periods of 25 samples in a window of 50, so the pole leans equally to both sides.
      const double angle = 15 * kDeg * std::sin(2 * M_PI * k / 25.0);
      // Even swings move in pitch and odd ones in roll, so each mounting angle is exercised at two
      // opposite headings.
      const Vector3d pole(swing % 2 ? 0 : angle, swing % 2 ? angle : 0, heading);
      const Eigen::Matrix3d C_pole = qz::inclino::a2mat(pole);
      // The attitude is that of the tilted IMU, while the antenna below follows the true pole.
      // That mismatch is what the search has to explain.
      const Vector3d att = qz::inclino::m2att(C_pole * mounting);
      Vector3d antenna = C_pole * Vector3d(0, 0, 2);
      if (noise > 0) antenna += Vector3d(normal(random), normal(random), normal(random));
      const sim::Geodetic at = sim::to_geodetic(origin, antenna);
      results.push_back({.lat_ant = at.latitude,
                         .lon_ant = at.longitude,
                         .alt_ant = at.height,
                         .pitch = att[0] / kDeg,
                         .roll = att[1] / kDeg,
                         .heading = att[2] / kDeg,
                         .LL = 2});
    }
  }
  return results;
}

TEST(InstallSearch, FindsTheMountingFromFourSwings) {
  // Loads defaults first, so that the stored angle checked at the end can only come from this
  // search.
  qz::inclino::generate_default_config();
  CalcInstallAngle search;
  search.state = CalcInstallAngle::kFirstSwing;
  int step = 0;
  for (const tilt_result& r : swings(0)) {
    search.VIDO_InstallAngleErr_bySearchAngle(r);
    ++step;
    if (step < 50) {
      EXPECT_EQ(search.collecting, 1);
    }
    // Each full window moves on one state: 3 after 50 samples, 4 after 100, 5 after 150. The
    // fourth window ends the search and is checked after the loop.
    if (step % 50 == 0 && step < 200) {
      EXPECT_EQ(search.state, 2 + step / 50) << step;
    }
  }
  ASSERT_EQ(search.state, CalcInstallAngle::kCalibrated);
  EXPECT_NEAR(search.install_pitch / kDeg, 1.5, 0.03125);
  EXPECT_NEAR(search.install_roll / kDeg, -0.7, 0.03125);
  EXPECT_LT(search.scatter, 0.005);
  // Both sides are in radians.
  EXPECT_NEAR(qz::inclino::config_get_installangle_pitch(), search.install_pitch, 1e-12);
  EXPECT_EQ(search.accepted.size(), 200u);

  double block[4];
  search.report(block);
  // The report packs bytes into the array of doubles, so it has to be looked at as bytes.
  EXPECT_EQ(reinterpret_cast<const unsigned char*>(block)[0], 6);
  search.free();
  EXPECT_EQ(search.state, 0);
  EXPECT_TRUE(search.accepted.empty());
}

TEST(InstallSearch, RefusesAScatteredCalibration) {
  qz::inclino::generate_default_config();
  CalcInstallAngle search;
  search.state = CalcInstallAngle::kFirstSwing;
  // Dividing by the root of 3 spreads the noise over three axes, so the position error is 0.07 m
  // in all, above the 0.06 m expected of the scatter below.
  for (const tilt_result& r : swings(0.07 / std::sqrt(3.0))) {
    search.VIDO_InstallAngleErr_bySearchAngle(r);
  }
  EXPECT_EQ(search.state, CalcInstallAngle::kFailed);
  EXPECT_GT(search.scatter, 0.06);
  // A failed search must leave the default of 0 in place.
  EXPECT_EQ(qz::inclino::config_get_installangle_pitch(), 0);
}

TEST(InstallSearch, WaitsForASwingInTheRightSector) {
  CalcInstallAngle search;
  // Begins at the second swing, which needs a heading a quarter turn from the reference; 350 makes
  // the difference wrap through north.
  search.state = 3;
  search.heading_ref = 350;
  tilt_result r{.roll = 0, .heading = 80};
  for (int k = 0; k < 50; ++k) {
    r.roll = 15 * std::sin(2 * M_PI * k / 25.0);
    search.VIDO_InstallAngleErr_bySearchAngle(r);
  }
  EXPECT_EQ(search.heading_wrong, 0);  // 80 - 350 + 360 = 90
  EXPECT_EQ(search.state, 4);

  search.heading_ref = 50;  // then 30 degrees off
  // Only the heading matters now: r keeps the last roll of the loop above. The full window is
  // rejected and the state stays at 4, so the swing can be made again.
  for (int k = 0; k < 50; ++k) search.VIDO_InstallAngleErr_bySearchAngle(r);
  EXPECT_EQ(search.heading_wrong, 1);
  EXPECT_EQ(search.state, 4);
}

}  // namespace
