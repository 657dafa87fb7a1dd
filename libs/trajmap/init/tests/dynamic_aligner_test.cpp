// The batch aligner of a moving start, on a walk of the scene.
#include "libs/trajmap/init/dynamic_aligner.h"

#include <gtest/gtest.h>

#include <random>

#include "sim/scene/places.h"
#include "sim/scene/slam/feed.h"

namespace {

using Eigen::Vector3d;

TEST(DynamicAligner, ImprovesNoisyPosesOfAWalk) {
  sim::SceneSettings settings;
  settings.still_seconds = -2;  // at full pace from the start
  const sim::Scene scene(sim::building(), settings);
  std::mt19937 random(5);
  std::normal_distribution<double> shift(0, 0.02);
  std::normal_distribution<double> turn(0, 0.2 * M_PI / 180);

  std::vector<odom_init::data_msg> frames;
  std::vector<Eigen::Isometry3d> truth;
  for (int i = 0; i < 20; ++i) {
    const double end = scene.start_time() + 1 + 0.1 * i;
    const SLAM::PoseNode pose = sim::true_pose(scene, end);
    Eigen::Isometry3d exact = Eigen::Isometry3d::Identity();
    exact.linear() = pose.pose.rotation.toRotationMatrix();
    exact.translation() = pose.pose.translation;
    truth.push_back(exact);
    odom_init::data_msg frame;
    frame.lidar_beg_time = end - 0.1;
    frame.lidar_end_time = end;
    frame.pose = exact;
    if (i > 0) {
      frame.pose.translation() += Vector3d(shift(random), shift(random), shift(random));
      frame.pose.linear() =
          frame.pose.linear() *
          Eigen::AngleAxisd(turn(random), Vector3d(turn(random), turn(random), 1).normalized())
              .toRotationMatrix();
    }
    for (const SLAM::IMUData& sample : sim::imu_samples(scene, end - 0.1, end)) {
      frame.imu.push_back(sample);
    }
    frames.push_back(frame);
  }
  const auto error = [&](const std::vector<Vector3d>& positions) {
    double sum = 0;
    for (std::size_t i = 0; i < positions.size(); ++i) {
      sum += (positions[i] - truth[i].translation()).squaredNorm();
    }
    return std::sqrt(sum / static_cast<double>(positions.size()));
  };
  std::vector<Vector3d> before;
  for (const odom_init::data_msg& frame : frames) before.push_back(frame.pose.translation());

  odom_init::DynamicAligner aligner;
  odom_init::SystemState state;
  state.velocity = scene.velocity(frames.front().lidar_end_time);
  state.gravity = Vector3d(0, 0, sim::kGravity);
  // Yaw is not observable here, so the uncertainty test may refuse; the poses improve all the same.
  aligner.solveDynamicAlignment(state, frames);
  std::vector<SLAM::PoseNode> poses(frames.size());
  aligner.updatePoseSeries(state, poses);
  std::vector<Vector3d> after;
  for (const SLAM::PoseNode& pose : poses) after.push_back(pose.pose.translation);
  std::printf("position error: %.4f m before, %.4f m after\n", error(before), error(after));
  EXPECT_LT(error(after), 0.7 * error(before));
}

}  // namespace
