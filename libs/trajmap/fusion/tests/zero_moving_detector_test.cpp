// First move, standstill and standstill couples.
#include "libs/trajmap/fusion/zero_moving_detector.h"

#include <gtest/gtest.h>

namespace {

SLAM::PoseNode poseAt(double x, double y = 0, double time = 0) {
  SLAM::PoseNode pose;
  pose.pose.translation = {x, y, 0};
  pose.time = time;
  return pose;
}

SLAM::GNSSNode gnss(int solution_type = ZeroMovingDetector::kRtkFixed) {
  SLAM::GNSSNode node;
  node.solutionType = static_cast<std::uint8_t>(solution_type);
  return node;
}

// `count` fixed measures spread evenly over `spread` metres along x.
void feed(ZeroMovingDetector& detector, int count, double spread) {
  // The first measure lies at 0 and the last at `spread`. A single measure sits at 0, which avoids
  // dividing by zero.
  for (int i = 0; i < count; ++i) {
    detector.pushNewMeasure(poseAt(count > 1 ? spread * i / (count - 1) : 0), gnss());
  }
}

// With a 5 m threshold, 2.5 m is raw 50 and gives 50 / 2 + 50 = 75, while 4.99 m is cut to raw 99
// and gives 99. The zero case runs without measures.
TEST(ZeroMovingDetector, FirstMoveProgressFollowsTheSpread) {
  struct Case {
    double spread;
    int progress;
    bool moved;
  };
  for (const Case& c :
       {Case{0, 50, false}, Case{2.5, 75, false}, Case{4.99, 99, false}, Case{5.0, 100, true}}) {
    // The first move is latched once made, so each case needs a new detector.
    ZeroMovingDetector detector;
    if (c.spread > 0) feed(detector, 10, c.spread);
    int progress = -1;
    EXPECT_EQ(detector.evaluateZeroMoving(progress), c.moved) << c.spread;
    EXPECT_EQ(progress, c.progress) << c.spread;
  }
}

TEST(ZeroMovingDetector, KeepsTheTrailingRunOfFixedMeasures) {
  ZeroMovingDetector detector;
  feed(detector, 901, 1);
  EXPECT_EQ(detector.measureCount(), 900U);
  // Any type other than 4 ends the run, and a non-fixed newest measure leaves nothing behind it.
  detector.pushNewMeasure(poseAt(0), gnss(5));
  EXPECT_EQ(detector.measureCount(), 0U);
  feed(detector, 3, 1);
  EXPECT_EQ(detector.measureCount(), 3U);
}

TEST(ZeroMovingDetector, StandstillAfterTheFirstMove) {
  ZeroMovingDetector detector;
  // A spread of 6 m passes the first-move threshold. The 900 measures fed next push these 10 out,
  // so the old spread no longer counts.
  feed(detector, 10, 6);
  int progress = 0;
  ASSERT_TRUE(detector.evaluateZeroMoving(progress));
  // 900 fixed measures within 0.2 m: standing still.
  feed(detector, 900, 0.2);
  EXPECT_TRUE(detector.evaluateZeroMoving(progress));
  EXPECT_TRUE(detector.isZeroMoving());
  EXPECT_EQ(progress, 52);
  // The spread grows to 1 m: still standing, progress 60.
  feed(detector, 900, 1.0);
  EXPECT_TRUE(detector.evaluateZeroMoving(progress));
  EXPECT_TRUE(detector.isZeroMoving());
  EXPECT_EQ(progress, 60);
  // A float solution breaks the run: moving again.
  detector.pushNewMeasure(poseAt(0), gnss(5));
  // One measure short of 900, so even a spread of 0.1 m is not taken as standing still.
  feed(detector, 899, 0.1);
  EXPECT_TRUE(detector.evaluateZeroMoving(progress));
  EXPECT_FALSE(detector.isZeroMoving());
  EXPECT_EQ(progress, 100);
}

// At 0.1 s apart, 61 entries span 6.0 s and 50 span 4.9 s, on either side of the 5 s limit. The
// walk ends 11 m from the stay, which makes entry 20 the oldest in reach.
TEST(ZeroMovingDetector, CouplesAStayOfMoreThanFiveSeconds) {
  for (const auto& [still, recorded] : {std::pair{61, true}, std::pair{50, false}}) {
    ZeroMovingDetector::Window window;
    for (int i = 0; i < 20; ++i) {
      window.emplace_back(poseAt(i, 0, 0.1 * i), poseAt(i, 0, 0.1 * i));  // walking
    }
    for (int i = 0; i < still; ++i) {
      const double time = 10 + 0.1 * i;
      window.emplace_back(poseAt(30, 0.001 * i, time), poseAt(30, 0, time));
    }
    ZeroMovingDetector::Couples couples;
    EXPECT_EQ(ZeroMovingDetector().updateZuptPoseCoupleMap(window, couples), recorded ? 1 : 0);
    if (recorded) {
      EXPECT_EQ(couples.begin()->first, &window[20]);
      EXPECT_EQ(couples.begin()->second, &window.back());
    }
  }
}

}  // namespace
