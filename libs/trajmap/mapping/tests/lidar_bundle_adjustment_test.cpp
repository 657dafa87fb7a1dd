// The voxel-plane bundle adjustment on frames of the scene.
#include <gtest/gtest.h>
#include <pcl/io/pcd_io.h>

#include <Eigen/Geometry>
#include <cmath>
#include <filesystem>
#include <random>

#include "libs/trajmap/core/angles.h"
#include "libs/trajmap/core/cloud_tools.h"
#include "libs/trajmap/mapping/generate_map.h"
#include "libs/trajmap/mapping/voxel_plane_octree.h"
#include "sim/scene/places.h"
#include "sim/scene/slam/feed.h"

namespace {

using Eigen::Matrix3d;
using Eigen::Vector3d;
using lidar_ba::FramePoseState;
using Poses = std::vector<FramePoseState>;
using Clouds = std::vector<SLAM::ColorCloud::Ptr>;

constexpr int kStride = 4;  // about 15,000 points a frame

// Frames of a walk through the building, each in its own coordinates, with their true poses.
struct Walk {
  Poses truth;
  Clouds clouds;
};

Walk walk(int frames) {
  const sim::Scene scene(sim::building());
  const double first = scene.start_time() + scene.settings().still_seconds;
  Walk run;
  for (int k = 0; k < frames; ++k) {
    const double start = first + k * sim::kFramePeriod;
    run.clouds.emplace_back(new SLAM::ColorCloud(
        cloudTools::toColorCloud(*sim::undistorted_cloud(scene, start, kStride))));
    const Eigen::Isometry3d pose = scene.pose(start + sim::kFramePeriod);
    FramePoseState state;
    state.time = start + sim::kFramePeriod;
    state.rotation = pose.linear();
    state.position = pose.translation();
    run.truth.push_back(state);
  }
  return run;
}

// Every pose moved by `distance` and turned by `angle` in random directions.
Poses perturbed(const Poses& poses, double distance, double angle, unsigned seed = 9) {
  std::mt19937 random(seed);
  std::normal_distribution<double> normal;
  auto direction = [&] {
    return Vector3d(normal(random), normal(random), normal(random)).normalized();
  };
  Poses result = poses;
  for (FramePoseState& pose : result) {
    pose.position += distance * direction();
    pose.rotation = pose.rotation * Eigen::AngleAxisd(angle, direction()).toRotationMatrix();
  }
  return result;
}

struct Error {
  double position = 0;  // RMS, m
  double angle = 0;     // RMS, rad
};

// Of the poses of frames i and j relative to each other, over the pairs for which `wanted` holds.
template <typename Pairs>
Error relativeError(const Poses& poses, const Poses& truth, Pairs wanted) {
  double position = 0;
  double angle = 0;
  int pairs = 0;
  for (std::size_t i = 0; i < poses.size(); ++i) {
    for (std::size_t j = i + 1; j < poses.size(); ++j) {
      if (!wanted(i, j)) continue;
      const Matrix3d rotation = poses[i].rotation.transpose() * poses[j].rotation;
      const Matrix3d true_rotation = truth[i].rotation.transpose() * truth[j].rotation;
      const Vector3d offset =
          poses[i].rotation.transpose() * (poses[j].position - poses[i].position);
      const Vector3d true_offset =
          truth[i].rotation.transpose() * (truth[j].position - truth[i].position);
      position += (offset - true_offset).squaredNorm();
      angle += std::pow(Eigen::AngleAxisd(true_rotation.transpose() * rotation).angle(), 2);
      ++pairs;
    }
  }
  return {std::sqrt(position / pairs), std::sqrt(angle / pairs)};
}

// From each frame to the next.
Error frameToFrameError(const Poses& poses, const Poses& truth) {
  return relativeError(poses, truth, [](std::size_t i, std::size_t j) { return j == i + 1; });
}

Error allPairsError(const Poses& poses, const Poses& truth) {
  return relativeError(poses, truth, [](std::size_t, std::size_t) { return true; });
}

void print(const char* what, const Error& before, const Error& after) {
  std::printf("%s: %.2f cm, %.3f° before; %.2f cm, %.3f° after\n", what, 100 * before.position,
              SLAM::toDegrees(before.angle), 100 * after.position, SLAM::toDegrees(after.angle));
}

GenerateMap generator(const std::string& project_folder) {
  SLAM::SolverParams params;
  params.strProjectFolder = project_folder;
  return GenerateMap(params, SLAM::SensorExt(), nullptr, nullptr, nullptr);
}

TEST(LidarBundleAdjustment, CutsTheRelativeErrorOfAPerturbedWalk) {
  Walk run = walk(90);
  Poses poses = perturbed(run.truth, 0.02, SLAM::toRadians(0.2));
  const Poses input = poses;
  GenerateMap map = generator("/tmp");
  map.runLidarBA(poses, run.clouds);
  const Error before = frameToFrameError(input, run.truth);
  const Error after = frameToFrameError(poses, run.truth);
  print("frame to frame", before, after);
  EXPECT_LT(after.position, before.position / 3);
  EXPECT_LT(after.angle, before.angle / 3);
  // Frames of different blocks meet only through their anchors, which the single voxelisation of
  // the global stage leaves less well aligned (see docs/map.md).
  const Error far_before = allPairsError(input, run.truth);
  const Error far_after = allPairsError(poses, run.truth);
  print("all pairs", far_before, far_after);
  EXPECT_LT(far_after.position, far_before.position / 2);
  EXPECT_LT(far_after.angle, far_before.angle / 3);
  EXPECT_TRUE(run.clouds.empty());
  EXPECT_EQ(map.baAnchorIndex(), [] {
    std::vector<int> anchors;
    for (int k = 0; k < 90; ++k) anchors.push_back(k / 30);
    return anchors;
  }());
  EXPECT_TRUE(std::filesystem::exists("/tmp/stage0.pcd"));
}

TEST(LidarBundleAdjustment, ShortBlocksAreSkippedAndFramesFollowTheirAnchor) {
  // 31 frames make two blocks; the second has one frame, so no plane seen twice.
  Walk run = walk(31);
  Poses poses = perturbed(run.truth, 0.02, SLAM::toRadians(0.2));
  for (FramePoseState& pose : poses) pose.velocity = {1, 2, 3};
  const Poses input = poses;
  ASSERT_EQ(lidar_ba::planeRatioByDepth(), (std::array<float, 4>{0.3F, 0.1F, 0.06F, 0.03F}));
  testing::internal::CaptureStdout();
  // The display file cannot be written there: a warning, and the poses are still updated.
  GenerateMap map = generator("/tmp/no/such/folder");
  map.runLidarBA(poses, run.clouds);
  const std::string printed = testing::internal::GetCapturedStdout();
  EXPECT_NE(printed.find("[WindowBA] skipped 1/2 windows (50.00%)"), std::string::npos) << printed;
  EXPECT_NE(printed.find("[runLidarBA] Global adjustment Finish..."), std::string::npos);
  // The global stage and later block stages judge planes by the generator's thresholds.
  EXPECT_EQ(lidar_ba::planeRatioByDepth(), (std::array<float, 4>{0.2F, 0.1F, 0.1F, 0.1F}));

  ASSERT_EQ(map.baAnchorIndex().size(), 31U);
  EXPECT_EQ(map.baAnchorIndex()[0], 0);
  EXPECT_EQ(map.baAnchorIndex()[29], 0);
  EXPECT_EQ(map.baAnchorIndex()[30], -1);
  // One anchor alone has no plane seen twice, so the first frame keeps its input pose exactly.
  EXPECT_LT((map.baRelativePoses()[0].rotation - Matrix3d::Identity()).norm(), 1e-12);
  EXPECT_LT(map.baRelativePoses()[0].position.norm(), 1e-12);
  EXPECT_LT((poses[0].rotation - input[0].rotation).norm(), 1e-12);
  EXPECT_LT((poses[0].position - input[0].position).norm(), 1e-12);
  EXPECT_EQ(poses[30].rotation, input[30].rotation);
  EXPECT_EQ(poses[30].position, input[30].position);
  // The block's frames moved towards the truth, relative to the first one.
  const Poses block_before(input.begin(), input.begin() + 30);
  const Poses block_after(poses.begin(), poses.begin() + 30);
  const Poses block_truth(run.truth.begin(), run.truth.begin() + 30);
  EXPECT_LT(allPairsError(block_after, block_truth).position,
            allPairsError(block_before, block_truth).position / 3);
  for (const FramePoseState& pose : poses) EXPECT_EQ(pose.velocity, Vector3d(1, 2, 3));
}

TEST(LidarBundleAdjustment, InputsThatCannotBeAdjusted) {
  GenerateMap map = generator("/tmp");
  Poses none;
  Clouds clouds{SLAM::ColorCloud::Ptr(new SLAM::ColorCloud)};
  map.runLidarBA(none, clouds);
  EXPECT_EQ(clouds.size(), 1U);  // untouched
  EXPECT_TRUE(map.baAnchorIndex().empty());

  // Fewer clouds than poses: nothing happens.
  Poses two(2);
  two[1].position = {1, 0, 0};
  map.runLidarBA(two, clouds);
  EXPECT_EQ(clouds.size(), 1U);
  EXPECT_EQ(two[1].position, Vector3d(1, 0, 0));

  // Frames without points: every block is skipped and no pose moves.
  Clouds empty;
  for (int k = 0; k < 2; ++k) empty.emplace_back(new SLAM::ColorCloud);
  map.runLidarBA(two, empty);
  EXPECT_TRUE(empty.empty());
  EXPECT_EQ(map.baAnchorIndex(), (std::vector<int>{-1, -1}));
  EXPECT_EQ(two[1].position, Vector3d(1, 0, 0));
  EXPECT_FALSE(std::filesystem::exists("/tmp/stage0.pcd"));
}

}  // namespace
