#include "libs/inclino/tilt/process.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using namespace qz::inclino;

TEST(GIProcess, ConingCorrectedIncrements) {
  GIProcess process(15, 6, 0.01);
  CLCData epoch;
  epoch.gyro = Vector3d(0.1, -0.2, 0.3);
  epoch.acc = Vector3d(0.5, 0.2, 9.8);
  Vector3d dtheta, dv;
  process.IMUcone(epoch, dtheta, dv);
  // No previous rate: nothing to cone with; the velocity still carries its rotation terms.
  const Vector3d a = epoch.gyro * 0.01, v = epoch.acc * 0.01;
  EXPECT_TRUE(dtheta.isApprox(a, 1e-15));
  EXPECT_TRUE(dv.isApprox(v + a.cross(v) * (0.5 + 1.0 / 12), 1e-15));
  EXPECT_EQ(process.gyro_pre, epoch.gyro);
  EXPECT_EQ(process.acc_pre, epoch.acc);

  CLCData next = epoch;
  next.gyro = Vector3d(-0.3, 0.1, 0.2);
  process.IMUcone(next, dtheta, dv);
  const Vector3d b = next.gyro * 0.01;
  EXPECT_TRUE(dtheta.isApprox(b + a.cross(b) / 12, 1e-15));
}

TEST(GIProcess, FiveSampleAttitudeMeans) {
  Vector3d mean(7, 7, 7);
  EXPECT_EQ(GIProcess::b_TitlMeasure(0, 1, Vector3d::Zero(), mean), 0);
  int results[7];
  for (int i = 0; i < 7; ++i)
    results[i] = GIProcess::b_TitlMeasure(1, 1, Vector3d(i, 2 * i, -i), mean);
  // Four samples are only collected; from the fifth the newest five are averaged.
  EXPECT_EQ(std::vector<int>(results, results + 7), std::vector<int>({0, 0, 0, 0, 0, 1, 1}));
  EXPECT_EQ(mean, Vector3d(4, 8, -4));  // samples 2..6
  // Clearing starts the windows over; the flag-free form keeps its own windows.
  EXPECT_EQ(GIProcess::b_TitlMeasure(1, 0, Vector3d::Zero(), mean), 0);
  EXPECT_EQ(GIProcess::b_TitlMeasure(1, 1, Vector3d::Zero(), mean), 0);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(GIProcess::b_TitlMeasure2(Vector3d(1, 1, 1), mean), 0);
  EXPECT_EQ(GIProcess::b_TitlMeasure2(Vector3d(7, 1, 1), mean), 1);
  EXPECT_EQ(mean, Vector3d(11.0 / 5, 1, 1));
}

TEST(GIProcess, InitRestoresTheStartingStateOnly) {
  GIProcess process(15, 6, 0.01);
  process.dt = 0.02;
  process.tiltmeasure = 0;
  process.num_fix = 40;
  process.bkfinit = true;
  process.bpending = false;
  process.tip_pos = Vector3d(1, 2, 3);
  process.std0.fill(1);
  process.kf.m = 3;
  process.kf.P(4, 4) = 2;
  process.vgnssspeed.push_back(1.0);
  process.init(nullptr);
  EXPECT_EQ(process.tiltmeasure, kRestarting);
  EXPECT_EQ(process.num_fix, 6);
  EXPECT_FALSE(process.bkfinit);
  EXPECT_TRUE(process.bpending);
  EXPECT_EQ(process.tip_pos, Vector3d::Zero());
  EXPECT_EQ(process.std0[3], 0);
  EXPECT_EQ(process.kf.m, 6);
  // Kept: the interval, the filter's contents and the histories.
  EXPECT_EQ(process.dt, 0.02);
  EXPECT_EQ(process.kf.P(4, 4), 2);
  EXPECT_EQ(process.vgnssspeed.size(), 1u);
}

}  // namespace
