/*
 * Checks what leaves the solver: the thinned and coloured live cloud, saved frames, the binary IMU
 * pose log and the location of control points. The viewer and the saver are driven through
 * callbacks that record what they receive, and their results are read only after the viewer is
 * destroyed or the saver has finished.
 */
#include <gmock/gmock.h>

#include <latch>
#include <numbers>

#include "libs/trajmap/solver/control_point.h"
#include "libs/trajmap/solver/frame_saver.h"
#include "libs/trajmap/solver/imu_pose_log.h"
#include "libs/trajmap/solver/tests/sample_data.h"
#include "libs/trajmap/solver/viewer_cloud_factor.h"

namespace SLAM {
namespace {

using testing::ElementsAre;

// What a viewer delivers for one frame that is sent again and again.
std::vector<ColorCloud::Ptr> liveClouds(const LidarCloud& frame, int times,
                                        const PoseNode& node = {}) {
  std::vector<ColorCloud::Ptr> clouds;
  {
    // The inner block ends the viewer before the clouds are returned, so no callback can write to
    // them later.
    ViewerCloudFactor viewer(
        [](ColorCloud::Ptr cloud, void* user) {
          static_cast<decltype(clouds)*>(user)->push_back(cloud);
        },
        &clouds);
    for (int i = 0; i < times; ++i) viewer.sendCloudOutNoColor(frame, node);
  }
  return clouds;
}

TEST(ViewerCloudFactor, DeliversWholeBatchesThinnedEvenly) {
  const LidarCloud frame = *test::frameOf(10'000);
  // Eight frames do not fill a batch. Seventeen fill one, and the rest is not delivered.
  EXPECT_TRUE(liveClouds(frame, 8).empty());
  const auto clouds = liveClouds(frame, 17);
  ASSERT_EQ(clouds.size(), 1U);
  ASSERT_EQ(clouds[0]->size(), 9'999U);
  EXPECT_EQ(clouds[0]->front().time, frame[10].time);
  EXPECT_EQ(clouds[0]->back().time, frame[9'992].time);
}

TEST(ViewerCloudFactor, ColoursByIntensityInTheWorldFrame) {
  // Each band is tested at its edges: below 30 is blue, 30 to 149 goes to pure green, and 150 to
  // 255 to pure red.
  const std::pair<float, std::uint32_t> bands[] = {{29.9F, 0xff0000ff},
                                                   {30, 0xff00ff01},
                                                   {149, 0xff00ff00},
                                                   {150, 0xffff0100},
                                                   {255, 0xffff0000}};
  PoseNode node;
  node.pose = {{0, 0, 2}, {0, 0, 0, 1}};
  for (const auto& [intensity, argb] : bands) {
    LidarCloud frame = *test::frameOf(1);
    frame[0].intensity = intensity;
    const PointXYZIRTRGB point = liveClouds(frame, 9, node).at(0)->back();
    EXPECT_EQ(point.rgba, argb) << intensity;
    // The sample point lies at x = -5, and the pose lifts it by 2.
    EXPECT_EQ(point.getVector3fMap(), Eigen::Vector3f(-5, 0, 2));
  }
}

TEST(FrameSaver, TakesFramesWhileTheDiskHangsAndGoesOnAfterALoss) {
  std::latch writing(1);
  std::latch diskReturns(1);
  std::vector<std::size_t> batches;
  FrameSaver saver([&](const std::vector<ColorCloud::Ptr>& batch) {
    batches.push_back(batch.size());
    // Only the first write hangs and fails. A later one must not count the latch down again, as it
    // is already at zero.
    if (batches.size() > 1) return true;
    writing.count_down();
    diskReturns.wait();
    return false;
  });
  for (int i = 0; i < 3; ++i) saver.save(std::make_shared<ColorCloud>());
  writing.wait();
  // These calls must return although the writer is still blocked; otherwise the test would never
  // reach the count_down below.
  for (int i = 0; i < 2; ++i) saver.save(std::make_shared<ColorCloud>());
  diskReturns.count_down();

  // The lost first batch makes the outcome false, though the remaining two frames were written.
  EXPECT_FALSE(saver.finish());
  EXPECT_THAT(batches, ElementsAre(3, 2));
}

TEST(ImuPoseLog, WritesCountedRowsOfDoubles) {
  ImuPoseLog log;
  log.save("/tmp/rows");
  EXPECT_EQ(test::read_file("/tmp/rows"), std::string(8, '\0'));

  log.append(std::vector<std::vector<double>>{{1.5, -2}, {}});
  log.append(std::vector<std::vector<double>>{{3}});
  log.save("/tmp/rows");
  // Read as 3 rows, then each row's length before its values: 2 with 1.5 and -2, 0 with none, 1
  // with 3.
  EXPECT_EQ(test::output_of("python3 -c \"import struct; "
                            "print(struct.unpack('<QQddQQd', open('/tmp/rows', 'rb').read()))\""),
            "(3, 2, 1.5, -2.0, 0, 1, 3.0)\n");

  // The device opens but refuses every write, which is tolerated; a file that cannot be opened is
  // not.
  EXPECT_NO_THROW(log.save("/dev/full"));
  EXPECT_THROW(log.save("/tmp/missing/rows"), std::runtime_error);
}

TEST(ControlPoint, LiesAtTheLeverArmAndHasTheScannersAttitude) {
  using Eigen::AngleAxisd;
  using Eigen::Vector3d;
  PoseNode node;
  node.pose = {{1, 2, 3}, Eigen::Quaterniond(AngleAxisd(std::numbers::pi / 2, Vector3d::UnitZ()))};
  SLAMPoseData point;
  locateControlPoint(node, point);
  // Turned by 90 degrees, an arm of (-0.0613, 0, 0.21849) becomes (0, -0.0613, 0.21849), which is
  // added to (1, 2, 3).
  EXPECT_TRUE(Vector3d(point.pos_loc).isApprox(Vector3d(1, 1.9387, 3.21849)));

  // Built as yaw, pitch, roll, so the attitude must come back in radians in the order x, y, z.
  node.pose.rotation = AngleAxisd(2.5, Vector3d::UnitZ()) * AngleAxisd(-0.3, Vector3d::UnitY()) *
                       AngleAxisd(0.2, Vector3d::UnitX());
  locateControlPoint(node, point);
  EXPECT_TRUE(Vector3d(point.att).isApprox(Vector3d(0.2, -0.3, 2.5)));
}

}  // namespace
}  // namespace SLAM
