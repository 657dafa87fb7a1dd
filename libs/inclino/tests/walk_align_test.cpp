#include "libs/inclino/tilt/walk_align.h"

#include <gtest/gtest.h>

#include <cmath>

#include "libs/inclino/nav/strapdown.h"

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
    epoch.vel.x() = i % 2 ? 0.01 : -0.01;
    align.process3(epoch);
  }
  ASSERT_TRUE(align.baligned);
  EXPECT_NEAR(std::abs(align.att[2]), M_PI, 0.02);
  EXPECT_EQ(align.winlen, 100);
}

}  // namespace
