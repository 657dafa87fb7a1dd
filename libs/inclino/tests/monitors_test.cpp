/*
 * Feeds the IMU monitors synthetic samples and checks the codes they return. The over-range checks
 * are free functions that remember earlier samples between calls, so a test first calls them with
 * 1 as the last argument to start afresh. The static detectors are objects and carry their own
 * windows and calibration, which lets two of them run side by side on the same noise.
 */
#include "libs/inclino/nav/monitors.h"

#include <gtest/gtest.h>

#include <random>

#include "libs/inclino/nav/strapdown.h"

namespace {

using namespace qz::inclino;
const double g0 = 9.80665;
const Vector3d kLevel(0, 0, g0);

TEST(Monitors, OverRangeWarnsOnOneSampleAndFaultsOnTwo) {
  bIMUoverrange(kLevel, Vector3d::Zero(), 1);
  for (int i = 0; i < 400; ++i) ASSERT_EQ(bIMUoverrange(kLevel, Vector3d::Zero(), 0), 0);
  EXPECT_EQ(bIMUoverrange(Vector3d(6.1 * g0, 0, g0), Vector3d::Zero(), 0), 1);
  for (int i = 0; i < 300; ++i) ASSERT_EQ(bIMUoverrange(kLevel, Vector3d::Zero(), 0), 1) << i;
  EXPECT_EQ(bIMUoverrange(kLevel, Vector3d::Zero(), 0), 0);  // forgiven after 301
  bIMUoverrange(Vector3d(6.1 * g0, 0, g0), Vector3d::Zero(), 0);
  // Three bad samples in a row, on x and then twice on y: the second still returns 1 and the third
  // returns 2.
  EXPECT_EQ(bIMUoverrange(Vector3d(0, -6.1 * g0, g0), Vector3d::Zero(), 0), 1);
  EXPECT_EQ(bIMUoverrange(Vector3d(0, -6.1 * g0, g0), Vector3d::Zero(), 0), 2);

  // Strict bounds: -2.5 g is out, and a jump of exactly 15 m/s² fails.
  bIMUoverrange(kLevel, Vector3d::Zero(), 1);
  EXPECT_EQ(bIMUoverrange(Vector3d(0, 0, -2.5 * g0), Vector3d::Zero(), 0), 1);
  bIMUoverrange(kLevel, Vector3d::Zero(), 1);
  const Vector3d low(0, 0, 10), high(0, 0, 25);  // exactly 15 apart
  for (int i = 0; i < 400; ++i) bIMUoverrange(low, Vector3d::Zero(), 0);
  EXPECT_EQ(bIMUoverrange(high, Vector3d::Zero(), 0), 0);
  // The step back down is a jump of 15 too, so 10 to 25, 25 to 10 and 10 to 25 follow each other
  // with no quiet sample between.
  bIMUoverrange(low, Vector3d::Zero(), 0);
  EXPECT_EQ(bIMUoverrange(high, Vector3d::Zero(), 0), 1);  // the third jump in a row
  bIMUoverrange(kLevel, Vector3d::Zero(), 1);
}

TEST(Monitors, TheIMU381JudgesOnlyTheVerticalAccelerometer) {
  bIMUoverrange_381(kLevel, Vector3d::Zero(), 1);
  for (int i = 0; i < 400; ++i) bIMUoverrange_381(kLevel, Vector3d::Zero(), 0);
  EXPECT_EQ(bIMUoverrange_381(Vector3d(4 * g0, 0, g0), Vector3d::Zero(), 0), 0);
  // No warning stage here: a single 3.6 g on z returns 2 at once, while 4 g on x passed.
  EXPECT_EQ(bIMUoverrange_381(Vector3d(0, 0, 3.6 * g0), Vector3d::Zero(), 0), 2);
}

TEST(Monitors, StaticDetectorsOnStillData) {
  std::mt19937 random(1);
  std::normal_distribution<double> noise(0, 0.01);
  StaticDetect shoe(20, 0), ared(20, 0);
  int shoe_static = 0, ared_reached = 0;
  for (int i = 0; i < 200; ++i) {
    const Vector3d a = kLevel + Vector3d(noise(random), noise(random), noise(random));
    const Vector3d w(noise(random) * 0.01, noise(random) * 0.01, noise(random) * 0.01);
    // Without a velocity the windows fill first, so that the noise is learned from full ones.
    const int bvel = i >= 30;
    shoe_static = shoe.detect_SHOE(a, w, bvel, Vector3d::Zero());
    ared_reached = ared.detect_ARED(a, w, bvel, Vector3d::Zero());
  }
  EXPECT_TRUE(shoe.bcalibrated);
  EXPECT_EQ(shoe_static, 1);
  EXPECT_EQ(ared_reached, 0);

  // Perfectly still data, but the velocity flag stays 0 throughout, so the detector never
  // calibrates and keeps returning 0.
  StaticDetect never(20, 0);
  for (int i = 0; i < 50; ++i) EXPECT_EQ(never.detect_AMD(kLevel, Vector3d::Zero(), 0, {}), 0);
  EXPECT_FALSE(never.bcalibrated);
}

TEST(Monitors, MagneticHeadingAndStability) {
  const auto heading = [](double deg) {
    return headingAngle(float(std::sin(deg * nav_consts.deg)),
                        float(std::cos(deg * nav_consts.deg)), 0, 0, 0);
  };
  // The result is 360 minus the angle fed in, so 30 gives 330 and -30 gives 30. The inputs are
  // floats, hence the loose tolerance.
  EXPECT_NEAR(heading(30), 330, 1e-3);
  EXPECT_NEAR(heading(-30), 30, 1e-3);
  EXPECT_NEAR(heading(0), 0, 1e-3);
  EXPECT_EQ(bIMUbiasconver(Vector3d(0, 1, 1), Vector3d::Zero()), 0);
}

}  // namespace
