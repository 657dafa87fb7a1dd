/*
 * Checks the scene and degeneracy detectors on point clouds of known shape. Boxes and planes built
 * by fill() go through feed() in batches of ten frames, and the tests watch when the verdict
 * changes. The static measures are checked directly against values worked out by hand.
 */
#include <gtest/gtest.h>

#include "libs/trajmap/solver/scence_detector.h"
#include "sim/scene/slam/feed.h"

namespace SLAM {
namespace {

// Fills a box with points, which is a plane or a line where the box is flat.
void fill(LidarCloud& cloud, const Eigen::Vector3f& low, const Eigen::Vector3f& high) {
  // The upper bounds are inclusive, so an axis with equal bounds still yields one layer.
  constexpr float kStep = 0.2F;
  PointXYZIRT point;
  for (point.x = low.x(); point.x <= high.x(); point.x += kStep) {
    for (point.y = low.y(); point.y <= high.y(); point.y += kStep) {
      for (point.z = low.z(); point.z <= high.z(); point.z += kStep) cloud.push_back(point);
    }
  }
}

// Only the first frame carries the cloud; the others hold a single point. The returned reference
// follows the detector, so a caller sees later verdicts through it.
const ScenceDetector::Result& feed(ScenceDetector& detector, const LidarCloud& cloud,
                                   double width = 10, int frames = 10) {
  for (int i = 0; i < frames; ++i) {
    detector.detect(i == 0 ? cloud : LidarCloud(1, 1), Eigen::Vector3d::Zero(), width);
  }
  return detector.getResult();
}

TEST(ScenceDetector, RenewsItsVerdictEveryTenthFrameAndLetsGoSlowly) {
  LidarCloud canopy;
  fill(canopy, {-3.1F, -3.1F, 0.7F}, {3, 3, 6});
  LidarCloud field;
  fill(field, {-20.1F, -20.1F, -1.3F}, {20, 20, -1.3F});

  ScenceDetector detector;
  EXPECT_FALSE(feed(detector, canopy, 10, 9).shadow);
  // The tenth frame is empty, so this verdict must come from the canopy fed earlier in the batch.
  const ScenceDetector::Result& result = feed(detector, {}, 10, 1);
  EXPECT_TRUE(result.covered && result.shadow && result.narrow && !result.open);
  EXPECT_EQ(result.skyAboveTrust, 0);

  for (int batch = 1; batch <= 31; ++batch) {
    feed(detector, field);
    EXPECT_TRUE(result.open && !result.covered);
    // Shadow outlasts three batches of open field and narrow thirty, so they first clear in
    // batches 4 and 31.
    EXPECT_EQ(result.shadow, batch <= 3) << batch;
    EXPECT_EQ(result.narrow, batch <= 30) << batch;
  }
  EXPECT_TRUE(feed(detector, field, /*width=*/2.1).narrow);
}

TEST(ScenceDetector, MeasuresHowHighTheSurroundingsReach) {
  // One sector of thirty is filled at 45 degrees, in the outermost ring.
  PlainCloud cloud(300, 1, pcl::PointXYZ(0, -29, 29));
  cloud.insert(cloud.begin(), pcl::PointXYZ(0, 0, 0));
  // Equal height and distance make 45 degrees; averaged over thirty sectors that is 1.5.
  EXPECT_NEAR(ScenceDetector::makeHeightAngleContext(cloud), 45.0 / 30, 1e-4);
  EXPECT_TRUE(ScenceDetector::detectRTKAnomaly(cloud).doubtful);
  EXPECT_EQ(ScenceDetector::azimuthDegrees(0, 0), 0);
  EXPECT_FLOAT_EQ(ScenceDetector::azimuthDegrees(-1, 0), 180);
  EXPECT_FLOAT_EQ(ScenceDetector::azimuthDegrees(0, -1), 270);
}

TEST(DegenerateDetector, TellsACorridorFromARoom) {
  LidarCloud corridor;
  // A floor 40 m long and 4 m wide with both long walls but no end walls, so nothing fixes the
  // position along x.
  fill(corridor, {-20, -2, -1.4F}, {20, 2, -1.4F});
  fill(corridor, {-20, -2, -1.4F}, {20, -2, 2});
  fill(corridor, {-20, 2, -1.4F}, {20, 2, 2});
  EXPECT_TRUE(DegenerateDetector::detect(corridor));

  const sim::Scene room(sim::room());
  EXPECT_FALSE(DegenerateDetector::detect(*sim::body_cloud(room, room.start_time(), 3)));
  EXPECT_FALSE(DegenerateDetector::detect(LidarCloud(9, 1)));
}

}  // namespace
}  // namespace SLAM
