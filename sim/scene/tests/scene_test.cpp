/*
 * Checks the simulated sensors against the scene's geometry and true poses. The IMU is integrated
 * back into a path, echoes are cast again through single boxes, pictures are read at known rows
 * and geodetic positions are compared with an external tool. Tests of exact geometry switch the
 * noise off, and one compares a noisy frame with an exact one taken at the same time.
 */
#include "sim/scene/scene.h"

#include <gtest/gtest.h>

#include <cmath>

#include "sim/scene/camera.h"
#include "sim/scene/gnss.h"
#include "sim/scene/lidar.h"
#include "tests/support/files.h"

namespace sim {
namespace {

using Eigen::Vector3d;

// Covers 5000 steps of 2 ms, so 10 s, of which the first is spent standing. That is why the
// velocity may start from zero.
TEST(Scene, IntegratingTheImuGivesTheTruePath) {
  const Scene scene(room(), {.still_seconds = 1, .noise = Noise::none()});
  ImuSample previous = scene.imu(scene.start_time());
  Eigen::Matrix3d rotation = scene.pose(previous.time).linear();
  Vector3d position = scene.pose(previous.time).translation();
  Vector3d velocity = Vector3d::Zero();
  for (int i = 1; i <= 5000; ++i) {
    const ImuSample sample = scene.imu(scene.start_time() + i * kImuPeriod);
    // The mean of the rates at both ends of the step, in body axes, hence multiplied from the
    // right. Accelerations are averaged only after each is turned into the world by its own
    // rotation, and gravity is then taken off because the IMU reads specific force.
    const Vector3d turn = (previous.gyr + sample.gyr) / 2 * kImuPeriod;
    const Eigen::Matrix3d next = rotation * Eigen::AngleAxisd(turn.norm(), turn.normalized());
    const Vector3d acceleration =
        (rotation * previous.acc + next * sample.acc) / 2 - kGravity * Vector3d::UnitZ();
    position += (velocity + acceleration * kImuPeriod / 2) * kImuPeriod;
    velocity += acceleration * kImuPeriod;
    rotation = next;
    previous = sample;
  }
  const double error = (position - scene.pose(previous.time).translation()).norm();
  RecordProperty("error_m", std::to_string(error));
  EXPECT_LT(error, 1e-3);
}

TEST(Scene, EveryWalkKeepsClearOfTheSolidsAndEndsWhereItBegan) {
  for (const auto make : {room, building, yard}) {
    for (std::uint64_t seed = 1; seed <= 3; ++seed) {
      const Scene scene(make(seed));
      const Eigen::Isometry3d start = scene.pose(scene.start_time());
      EXPECT_TRUE(start.isApprox(Eigen::Isometry3d(Eigen::Translation3d(0, 0, 1.4)), 1e-9));
      // Five seconds past the end the pose must still hold, since the walk clamps its time to its
      // duration.
      EXPECT_TRUE(scene.pose(scene.end_time() + 5).isApprox(start, 1e-9));
      // The smallest signed distance over all boxes and frames. Inside a box it would be negative,
      // so a walk through a wall fails too.
      double clearance = 1e9;
      for (double time = scene.start_time(); time < scene.end_time(); time += kFramePeriod) {
        for (const Box& box : scene.world().boxes()) {
          clearance = std::min(clearance, box.signed_distance(scene.pose(time).translation()));
        }
      }
      EXPECT_GT(clearance, 0.6);
    }
  }
  const Scene circuit(building(), {.still_seconds = 0});
  EXPECT_GT(circuit.end_time() - circuit.start_time(), 60);
}

TEST(Scene, EchoesAreTheFirstSurfaceSeenFromThePoseOfTheirOwnTime) {
  for (const Place& place : {room(), building(), yard()}) {
    const Scene scene(place, {.noise = Noise::none()});
    std::vector<World> single_boxes;
    for (const Box& box : scene.world().boxes()) {
      // Widens the lone box's grid to at least 30 m on either side of the origin. cast() starts in
      // the cell of the ray's origin and clamps it to the border cell if it lies outside.
      const Box floor_plan = Box::between({-30, -30, -9}, {30, 30, -8}, {});
      single_boxes.emplace_back(std::vector{box, floor_plan});
    }
    // By default the scanner stands for 3 s, so this frame begins 9 s into the walk, when each
    // echo has a pose of its own.
    for (const LidarReturn& echo : lidar_frame(scene, scene.start_time() + 12, 59)) {
      if (echo.range == 0) continue;
      const Eigen::Isometry3d pose = scene.pose(echo.time);
      const Vector3d point = pose * echo.in_body.cast<double>();
      ASSERT_LT(scene.world().distance(point), 1e-4);

      const Vector3d direction = (point - pose.translation()).normalized();
      const auto first = scene.world().cast(pose.translation(), direction);
      for (const World& alone : single_boxes) {
        const auto hit = alone.cast(pose.translation(), direction);
        // A box alone may be hit later than the whole world or not at all, but never earlier, or
        // cast() has overlooked it.
        ASSERT_TRUE(!hit || (first && first->range <= hit->range));
      }
    }
  }
}

TEST(Scene, RangeNoiseIsOneCentimetreAndRepeats) {
  const Scene noisy(room()), exact(room(), {.noise = Noise::none()});
  const auto frame = lidar_frame(noisy, noisy.start_time());
  const auto truth = lidar_frame(exact, noisy.start_time());
  ASSERT_EQ(frame.size(), 57600u);
  double squares = 0;
  int lost = 0;
  for (std::size_t i = 0; i < frame.size(); ++i) {
    if (frame[i].range == 0) {
      ++lost;
    } else {
      squares += std::pow(frame[i].range - truth[i].range, 2);
    }
  }
  // About 57600 * 0.005 = 288 echoes get lost. The spread of such a count is some 17, so 60 leaves
  // ample room.
  EXPECT_NEAR(lost, frame.size() * Noise().dropout, 60);
  // Lost echoes add nothing to the squares but count in the divisor. That lowers the result by
  // about 0.25 %, or 2.5e-5, well within the tolerance.
  EXPECT_NEAR(std::sqrt(squares / frame.size()), 0.01, 2e-4);
  // One firing computed alone must match the same firing in a whole frame, so the noise may not
  // depend on the order of calls.
  EXPECT_EQ(lidar_firing(noisy, frame.back().time, kFiringsPerFrame - 1).back().range,
            frame.back().range);
}

TEST(Scene, CamerasLookLeftAndRightWithTheSkyOnTop) {
  const Rgb north{200, 0, 0}, south{0, 0, 200}, ground{0, 200, 0};
  const Place street{
      std::make_shared<World>(std::vector{Box::between({-9, 3, 0}, {9, 4, 3}, north),
                                          Box::between({-9, -4, 0}, {9, -3, 3}, south),
                                          Box::between({-9, -4, -1}, {9, 4, 0}, ground)}),
      {{{0, 0, 1.4}, {5, 0, 1.4}}}};
  const Scene scene(street);
  for (const int camera : {0, 1}) {
    const auto pixels = fisheye_image(scene, camera, scene.start_time(), 8);
    const auto at_row = [&](int row) {
      // The middle column of the row. The bytes are stored blue, green, red, hence the reversed
      // order below.
      const std::uint8_t* pixel = &pixels[3 * (row * kImageSize + kImageSize / 2)];
      return Rgb{pixel[2], pixel[1], pixel[0]};
    };
    EXPECT_EQ(at_row(100), kSkyColor);
    // The route leads east, so left is north.
    EXPECT_EQ(at_row(500), camera == 0 ? north : south);
    EXPECT_EQ(at_row(900), ground);
  }
}

TEST(Scene, GeodeticPositionsAgreeWithCartConvert) {
  std::istringstream judge(
      test::output_of("echo 3000 -4000 20 | CartConvert -r -p 7 -l -33.9 151.2 40"));
  Geodetic expected;
  ASSERT_TRUE(judge >> expected.latitude >> expected.longitude >> expected.height);
  const Geodetic position = to_geodetic({-33.9, 151.2, 40}, {3000, -4000, 20});
  // 1e-10 degrees of latitude is about 0.01 mm on the ground, as strict as the limit on the
  // height.
  EXPECT_NEAR(position.latitude, expected.latitude, 1e-10);
  EXPECT_NEAR(position.longitude, expected.longitude, 1e-10);
  EXPECT_NEAR(position.height, expected.height, 1e-5);
}

}  // namespace
}  // namespace sim
