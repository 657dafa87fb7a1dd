/*
 * Tests the colouring from the inside out: the camera model against OpenCV, the pose lookup on a
 * hand-made turn, the choice of photo and camera with flat-coloured images, and finally the whole
 * chain in a simulated room. The fixture gives each photo its own blue value, so a point's colour
 * tells which photo it came from.
 */
#include <gmock/gmock.h>

#include <opencv2/calib3d.hpp>

#include "libs/trajmap/color/color_interface.h"
#include "libs/trajmap/core/angles.h"
#include "libs/trajmap/io/get_config_file.h"
#include "sim/scene/calibration.h"
#include "sim/scene/slam/feed.h"
#include "tests/support/files.h"

namespace SLAM {
namespace {

TEST(FisheyeCamera, ProjectsLikeOpenCvAndBack) {
  // The scale of 0.5 halves the focal lengths and the centre to 300, 310, 500 and 508, the matrix
  // that OpenCV gets below.
  const FisheyeCamera camera(1008, 1008, 0.5, 600, 620, 1000, 1016, 0.03, -0.01, 0.004, -0.001);
  // The point on the axis exercises the branches that avoid dividing by zero.
  std::vector<cv::Point3d> points = {{0, 0, 2}};
  // The corners of the grid, such as (6, 5, 2.5), lie about 72 degrees off the axis, where the
  // distortion terms matter.
  for (double x = -6; x <= 6; x += 1.5) {
    for (double y = -5; y <= 5; y += 1.25) points.emplace_back(x, y, 2.5);
  }
  std::vector<cv::Point2d> expected;
  cv::fisheye::projectPoints(points, expected, cv::Vec3d(), cv::Vec3d(),
                             cv::Matx33d(300, 0, 500, 0, 310, 508, 0, 0, 1),
                             cv::Vec4d(0.03, -0.01, 0.004, -0.001));

  for (std::size_t i = 0; i < points.size(); ++i) {
    const Eigen::Vector3d point(points[i].x, points[i].y, points[i].z);
    const Eigen::Vector2d pixel(expected[i].x, expected[i].y);
    EXPECT_LT((camera.toPixel(point) - pixel).norm(), 1e-9) << points[i];
    EXPECT_LT((camera.toPixelNormalised(point) - pixel).norm(), 1e-9) << points[i];
    // The bound is looser here because toRay stops after a fixed number of steps.
    EXPECT_LT((camera.toRay(pixel) - point.normalized()).norm(), 1e-6) << points[i];
  }
}

TEST(FisheyeCamera, UndistortsToAPinholeImage) {
  const FisheyeCamera camera(200, 200, 1, 80, 80, 100, 100, 0.03, 0, 0, 0);
  // About (149.6, 66.9). The 2 x 2 patch below covers all four pixels that linear interpolation
  // reads there, so the result is exactly 255.
  const Eigen::Vector2d seenAt = camera.toPixel({0.75, -0.5, 1});
  cv::Mat image = cv::Mat::zeros(200, 200, CV_8UC1);
  image(cv::Rect(static_cast<int>(seenAt.x()), static_cast<int>(seenAt.y()), 2, 2)) = 255;
  cv::Mat pinhole;
  camera.undistortImage(image, pinhole);
  // The pinhole position of (0.75, -0.5): column 100 + 80 * 0.75 = 160 and row 100 - 80 * 0.5 =
  // 60.
  EXPECT_EQ(pinhole.at<std::uint8_t>(60, 160), 255);
  EXPECT_EQ(pinhole.at<std::uint8_t>(100, 100), 0);
}

TEST(PoseHistory, FollowsTheGyroscopeBetweenTwoFrames) {
  // The scanner turns for the first 40 ms and then rests, which the two poses alone do not show.
  std::vector<IMUData> imu;
  // Turning at 5 rad/s for 40 ms makes 0.2 rad, which agrees with the end pose.
  for (int i = 0; i <= 50; ++i) imu.push_back({10 + i * 0.002, {}, {0, 0, i <= 20 ? 5.0 : 0.0}});
  PoseNode start;
  start.time = 10;
  PoseNode end;
  end.time = 10.1;
  end.pose = {{1, 0, 0}, Eigen::Quaterniond(Eigen::AngleAxisd(0.2, Eigen::Vector3d::UnitZ()))};

  PoseHistory history;
  history.add(start, {});
  EXPECT_FALSE(history.preparePhotoPose(10));
  history.add(end, imu);
  EXPECT_FALSE(history.preparePhotoPose(9.99));
  // A photo at the very time of the newest pose has no later pose yet, so it gets nothing.
  EXPECT_FALSE(history.preparePhotoPose(10.1));

  const auto pose = history.preparePhotoPose(10.0205);
  ASSERT_TRUE(pose);
  EXPECT_NEAR(pose->translation.x(), 0.205, 1e-9);
  // The gyroscope gives 5 * 0.0205 = 0.1025 rad, where an even turn between the two frames would
  // give only 0.041. The tolerance allows for the rotation being taken from the nearest dense
  // pose.
  EXPECT_NEAR(Eigen::AngleAxisd(pose->rotation).angle(), 0.1, 0.004);
}

// Two cameras at the origin: camera 0 looks up, camera 1 along x.
class Coloring : public testing::Test {
 protected:
  static constexpr std::uint32_t kUnseen = 0x00ffffff;
  // Alpha 255, red 3 and green 2, as in the images that pushImage makes.
  static constexpr std::uint32_t seen(std::uint32_t blue) { return 0xff030200 | blue; }

  Coloring() {
    // Listed in reverse to show that the order of the list does not decide which camera wins.
    coloring_.setCameraIndex(std::array{1, 0});
    coloring_.setColorFilter(false);
    for (const int camera : {0, 1}) {
      // Scaled by 0.336, the centre of 1500 becomes 504, the middle of a 1008-pixel image.
      coloring_.setCameraIntrinsicParam(std::array<double, 9>{900, 0, 1500, 0, 900, 1500, 0, 0, 1},
                                        std::array<double, 5>{}, camera);
      // The factor leaves camera 0 unturned; for camera 1 the turn of -90 degrees about y takes
      // body x to the optical axis.
      coloring_.setLidarCameraExtrinsicParamDirect(
          std::array<double, 6>{0, toRadians(-90) * camera}, camera);
    }
  }

  void pushImage(int camera, double time, int blue, int side = 1008, int type = CV_8UC3) {
    coloring_.pushOneImage({camera, time, cv::Mat(side, side, type, cv::Scalar(blue, 2, 3))});
  }

  // Of a point that both cameras see, one that only camera 1 sees, and one behind both.
  std::vector<std::uint32_t> coloursAt(double time) {
    LidarCloud frame(3, 1);
    frame[0].getVector3fMap() << 1, 0, 1;
    frame[1].getVector3fMap() << 1, 0, -0.2F;
    frame[2].getVector3fMap() << -1, 0, -1;
    PoseNode pose;
    pose.time = time;
    std::vector<std::uint32_t> colours;
    for (const auto& point : coloring_.pushOneScan(frame, pose, {})) colours.push_back(point.rgba);
    return colours;
  }

  PointCloudColoring coloring_;
};

TEST_F(Coloring, TakesEachCamerasNewestPhotoOfTheLastSecond) {
  using testing::ElementsAre;
  pushImage(0, 9.75, 10);
  pushImage(0, 10, 11);
  pushImage(0, 12, 12);
  pushImage(1, 10.5, 21);
  // The photos at 10.5 and 12 are still in the future, so camera 1 has none and camera 0 uses the
  // one at 10.
  EXPECT_THAT(coloursAt(10.25), ElementsAre(seen(11), kUnseen, kUnseen));
  EXPECT_THAT(coloursAt(10.999), ElementsAre(seen(11), seen(21), kUnseen));
  // At exactly one second the photo of camera 0 is too old, and the first point falls to camera 1.
  EXPECT_THAT(coloursAt(11), ElementsAre(seen(21), seen(21), kUnseen));
  coloring_.setColorFilter(true);
  // The photo of camera 1 is two seconds old by now, and the filter removes the two points left
  // without a colour.
  EXPECT_THAT(coloursAt(12.5), ElementsAre(seen(12)));
}

TEST_F(Coloring, NeverReadsOutsideAnImage) {
  // The first point projects to about column 741, inside the model's area but beyond this smaller
  // image. The other two pushes are refused, one for its type and one for its camera number.
  pushImage(0, 10, 10, /*side=*/400);
  pushImage(1, 10, 20, 1008, CV_8UC1);
  pushImage(2, 10, 30);
  EXPECT_THAT(coloursAt(10.5), testing::Each(kUnseen));
}

TEST(ColorInterface, GivesWallsTheirColourWhileTurningWithOldPhotos) {
  // A circle of 1.2 m at 1.26 m/s is a steady 60 degrees a second.
  sim::Place place = sim::room();
  place.route.waypoints.clear();
  for (int degrees = 0; degrees < 360; degrees += 15) {
    place.route.waypoints.emplace_back(1.2 * std::cos(toRadians(degrees)),
                                       1.2 * std::sin(toRadians(degrees)), 1.4);
  }
  const sim::Scene scene(place, {.still_seconds = -2, .gait = {.speed = 1.3, .laps = 2}});
  const double start = scene.start_time();
  // Makes sure that the scene really turns fast, as the test would prove little otherwise.
  ASSERT_GT(toDegrees(scene.imu(start + 0.5).gyr.z()), 55);

  test::write_file("/tmp/calibration.json", sim::calibration_json());
  SensorExt ext;
  ASSERT_TRUE(GetConfigFile().getExtParam("/tmp/calibration.json", ext));
  ColorInterface color(ParameterServer(), ext);
  const double now = start + 0.8;
  // In 0.33 s the scanner turns about 20 degrees, so colours taken without correcting for the
  // motion would be visibly displaced.
  for (const int camera : {0, 1}) color.pushImage(sim::camera_image(scene, camera, now - 0.33, 2));

  ColorCloud cloud;
  // The last cloud is checked against the pose at `now`, so eight frame periods have to add up to
  // the 0.8 s above.
  for (int frame = 1; frame <= 8; ++frame) {
    const double time = start + frame * sim::kFramePeriod;
    cloud = color.processLiDARFrame(*sim::undistorted_cloud(scene, time - sim::kFramePeriod, 6),
                                    sim::true_pose(scene, time),
                                    sim::imu_samples(scene, time - 0.11, time + 0.01));
  }

  double seen = 0;
  double right = 0;
  for (const PointXYZIRTRGB& point : cloud) {
    if (point.a == 0) continue;
    ++seen;
    // Moves the point into the world and compares its colour with that of the nearest surface.
    right += scene.world().nearest(scene.pose(now) * point.getVector3fMap().cast<double>()).color ==
             sim::Rgb{point.r, point.g, point.b};
  }
  RecordProperty("right", std::to_string(right / seen));
  // Without this bound, a few correctly coloured points would be enough to pass the next one.
  EXPECT_GT(seen, 0.9 * cloud.size());
  EXPECT_GT(right / seen, 0.95);
}

}  // namespace
}  // namespace SLAM
