// The trajectory at the rate of the IMU, and the photos' poses taken from it, on a circle walked at
// constant speed.
#include <gtest/gtest.h>

#include <Eigen/Geometry>
#include <cmath>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <tuple>

#include "libs/trajmap/mapping/cubic_hermite_spline.h"
#include "libs/trajmap/mapping/generate_map.h"
#include "libs/trajmap/mapping/trajectory_files.h"

namespace {

using Eigen::Vector3d;

constexpr double kRadius = 5;
constexpr double kRate = 0.5;  // rad/s

Vector3d onCircle(double time) {
  return {kRadius * std::cos(kRate * time), kRadius * std::sin(kRate * time), 1.5};
}

Eigen::Quaterniond heading(double time) {
  return Eigen::Quaterniond(Eigen::AngleAxisd(kRate * time + M_PI / 2, Vector3d::UnitZ()));
}

SLAM::PoseNode poseAt(double time, int index = 0) {
  SLAM::PoseNode pose;
  pose.time = time;
  pose.pose = {onCircle(time), heading(time)};
  pose.index = index;
  return pose;
}

TEST(HighFrequencyTrajectory, FollowsACircle) {
  std::vector<SLAM::PoseNode> poses;
  for (int i = 0; i <= 100; ++i) poses.push_back(poseAt(0.1 * i, 3));
  std::vector<SLAM::IMUData> imu;
  for (int i = 1; i < 5000; ++i)
    imu.push_back({0.002 * i, Vector3d(0, 0, 9.8), Vector3d(0, 0, kRate)});
  std::vector<SLAM::PoseNode> dense{poseAt(-1)};
  GenerateMap::highFreqPosesInterpolation(poses, imu, dense);
  ASSERT_EQ(dense.size(), poses.size() + imu.size());
  double worst_position = 0;
  double worst_angle = 0;
  for (std::size_t i = 0; i < dense.size(); ++i) {
    const SLAM::PoseNode& pose = dense[i];
    if (i > 0) {
      ASSERT_GE(pose.time, dense[i - 1].time);  // a sample at a pose comes right after it
    }
    EXPECT_EQ(pose.index, 3);
    worst_position = std::max(worst_position, (pose.pose.translation - onCircle(pose.time)).norm());
    worst_angle = std::max(worst_angle, pose.pose.rotation.angularDistance(heading(pose.time)));
  }
  std::printf("off the circle: %.3g mm, %.3g degree at most\n", 1000 * worst_position,
              worst_angle * 180 / M_PI);
  EXPECT_LT(worst_position, 0.001);
  EXPECT_LT(worst_angle * 180 / M_PI, 0.01);
}

TEST(HighFrequencyTrajectory, UnsynchronisedOrShortInputs) {
  std::vector<SLAM::PoseNode> one{poseAt(1)};
  std::vector<SLAM::IMUData> later{{1.5, Vector3d::Zero(), Vector3d::Zero()}};
  std::vector<SLAM::PoseNode> out;
  GenerateMap::highFreqPosesInterpolation(one, later, out);
  ASSERT_EQ(out.size(), 1U);
  EXPECT_EQ(out[0].time, 1);

  std::vector<SLAM::PoseNode> two{poseAt(1), poseAt(1.1)};
  std::vector<SLAM::IMUData> earlier{{0.5, Vector3d::Zero(), Vector3d::Zero()}};
  out = {poseAt(0)};
  GenerateMap::highFreqPosesInterpolation(two, earlier, out);
  EXPECT_TRUE(out.empty());
  // The variant appends, and passes the poses through when no sample falls between them.
  out = {poseAt(0)};
  GenerateMap::transAndSaveImuPath(two, earlier, out);
  ASSERT_EQ(out.size(), 3U);
  EXPECT_EQ(out[2].time, 1.1);
  std::vector<SLAM::IMUData> none;
  GenerateMap::transAndSaveImuPath(two, none, out);
  EXPECT_EQ(out.size(), 3U);
}

TEST(CubicHermiteSpline, HoldsItsEndsAndPassesItsKnots) {
  CubicHermiteSpline spline({0, 1, 2}, {Vector3d(0, 0, 0), Vector3d(1, 2, 0), Vector3d(3, 2, 1)});
  EXPECT_EQ(spline.evaluate(-1), Vector3d(0, 0, 0));
  EXPECT_EQ(spline.evaluate(5), Vector3d(3, 2, 1));
  EXPECT_LT((spline.evaluate(1) - Vector3d(1, 2, 0)).norm(), 1e-12);
  // In the second segment, with the tangents (1, 2, 0) and (2, 0, 1) at its ends.
  EXPECT_LT((spline.evaluate(1.9) - Vector3d(2.7955, 2.009, 0.8955)).norm(), 1e-12);
  // Out of order after a later query: the cursor starts over.
  const Vector3d early = spline.evaluate(0.5);
  spline.evaluate(1.5);
  EXPECT_EQ(spline.evaluate(0.5), early);
}

// A walk on the circle with poses at 10 Hz and IMU samples at 500 Hz, in `parts` equal parts. Each
// camera takes a photo every half second, named as the cameras name them, and one before and one
// after the walk; camera 2's come 7 ms after camera 1's.
struct CircleWalk {
  explicit CircleWalk(double seconds, int parts = 1) {
    for (int i = 0; i <= 10 * seconds; ++i) {
      job.poses.push_back(poseAt(0.1 * i, i * parts / static_cast<int>(10 * seconds + 1)));
    }
    for (int i = 1; i < 500 * seconds; ++i) {
      job.imuData.push_back({0.002 * i, Vector3d(0, 0, 9.8), Vector3d(0, 0, kRate)});
    }
    for (double offset : {0.0, 0.007}) {
      std::deque<SLAM::CAMDecode::CAMDecodeData> images;
      const auto add = [&](double time) {
        char name[40];
        std::snprintf(name, sizeof name, "%.6f.jpg", time + offset);
        images.push_back({static_cast<int>(images.size()), time + offset, name});
      };
      add(-1);
      for (double time = 0.25; time < seconds; time += 0.5) add(time);
      add(seconds + 1);
      job.camDataVector.push_back(std::move(images));
      job.camExtrinsics.emplace_back();
    }
  }

  mapping::MapJob job{.saveMapFolder = "/tmp/cameras"};
};

struct CameraLine {
  double time;
  Vector3d position;
  Eigen::Quaterniond rotation;
};

std::vector<CameraLine> readCameraFile(const std::string& path) {
  std::ifstream file(path);
  std::string line;
  std::getline(file, line);
  EXPECT_NE(line.find("FILE"), std::string::npos) << path;
  std::vector<CameraLine> lines;
  while (std::getline(file, line)) {
    std::istringstream fields(line);
    CameraLine seen;
    double roll, pitch, yaw;
    fields >> seen.time;  // the name begins with the time
    fields.ignore(4);     // ".jpg"
    fields >> seen.position.x() >> seen.position.y() >> seen.position.z() >> roll >> pitch >> yaw;
    EXPECT_TRUE(fields) << line;
    seen.rotation = Eigen::AngleAxisd(yaw * M_PI / 180, Vector3d::UnitZ()) *
                    Eigen::AngleAxisd(pitch * M_PI / 180, Vector3d::UnitY()) *
                    Eigen::AngleAxisd(roll * M_PI / 180, Vector3d::UnitX());
    lines.push_back(seen);
  }
  return lines;
}

TEST(CameraTrajectories, ListEveryPhotoOfEachPartWithItsPoseAtThePhotosTime) {
  std::filesystem::remove_all("/tmp/cameras");
  std::filesystem::create_directories("/tmp/cameras");
  // Long enough for the trajectory to be made dense in more than one block.
  CircleWalk walk(240, 2);
  ASSERT_TRUE(mapping::saveTrajectoryFiles(walk.job));
  const double partEnd = walk.job.poses[mapping::partLength(walk.job.poses) - 1].time;
  for (const char* camera : {"1", "2"}) {
    const std::string path = std::string("/tmp/cameras/trajectoryCamera") + camera + ".txt";
    const std::vector<CameraLine> first = readCameraFile(path);
    const std::vector<CameraLine> second = readCameraFile(path + ".part1");
    // Photos before the walk and after it, or between the parts, have no pose.
    EXPECT_EQ(first.size(), 240U) << camera;
    EXPECT_EQ(second.size(), 240U) << camera;
    double worstPosition = 0;
    double worstAngle = 0;
    for (const auto& [lines, from, to] :
         {std::tuple{first, 0.0, partEnd}, {second, partEnd, 240.0}}) {
      for (const CameraLine& line : lines) {
        EXPECT_GE(line.time, from) << camera;
        EXPECT_LE(line.time, to) << camera;
        worstPosition = std::max(worstPosition, (line.position - onCircle(line.time)).norm());
        worstAngle = std::max(worstAngle, line.rotation.angularDistance(heading(line.time)));
      }
    }
    // The nearest pose at the rate of the IMU is at most 1 ms from the photo; the file has six
    // decimals.
    EXPECT_LT(worstPosition, kRadius * kRate * 0.001 + 1e-5) << camera;
    EXPECT_LT(worstAngle, kRate * 0.001 + 1e-6) << camera;
  }
}

TEST(CameraTrajectories, AreThoseOfTheWholeTrajectoryAtTheRateOfTheImu) {
  // Long enough for the trajectory to be made dense in more than one block.
  CircleWalk walk(240);
  std::vector<SLAM::PoseNode> blocks;
  mapping::visitDenseTrajectory(walk.job.poses, walk.job.imuData,
                                [&](const SLAM::PoseNode& pose) { blocks.push_back(pose); });
  std::vector<SLAM::PoseNode> whole;
  GenerateMap::highFreqPosesInterpolation(walk.job.poses, walk.job.imuData, whole);
  ASSERT_EQ(blocks.size(), whole.size());
  for (std::size_t i = 0; i < whole.size(); ++i) {
    ASSERT_EQ(blocks[i].time, whole[i].time) << i;
    EXPECT_LT((blocks[i].pose.translation - whole[i].pose.translation).norm(), 1e-9) << i;
    EXPECT_LT(blocks[i].pose.rotation.angularDistance(whole[i].pose.rotation), 1e-9) << i;
  }
}

TEST(CameraTrajectories, WithoutImuSamplesTakeThePosesThemselves) {
  std::filesystem::remove_all("/tmp/cameras");
  std::filesystem::create_directories("/tmp/cameras");
  CircleWalk walk(10);
  walk.job.imuData.clear();
  ASSERT_TRUE(mapping::saveTrajectoryFiles(walk.job));
  const std::vector<CameraLine> lines = readCameraFile("/tmp/cameras/trajectoryCamera2.txt");
  ASSERT_EQ(lines.size(), 20U);
  for (const CameraLine& line : lines) {
    // The nearest pose, 43 ms after the photo.
    EXPECT_LT((line.position - onCircle(std::round(10 * line.time) / 10)).norm(), 1e-5)
        << line.time;
  }
}

// An IMU file that ends early leaves a block of poses with no sample at all, and a part of one pose
// never has a sample between its poses.
TEST(CameraTrajectories, TakeThePosesThemselvesWhereImuSamplesEndOrAPartHasOnePose) {
  std::filesystem::remove_all("/tmp/cameras");
  std::filesystem::create_directories("/tmp/cameras");
  constexpr double kImuEnd = 150;
  CircleWalk walk(240);
  std::erase_if(walk.job.imuData,
                [](const SLAM::IMUData& sample) { return sample.time >= kImuEnd; });
  walk.job.poses.back().index = 1;
  auto& images = walk.job.camDataVector[1];
  images.insert(images.end() - 1, {static_cast<int>(images.size()), 240.01, "240.010000.jpg"});
  ASSERT_TRUE(mapping::saveTrajectoryFiles(walk.job));

  const std::vector<CameraLine> first = readCameraFile("/tmp/cameras/trajectoryCamera2.txt");
  ASSERT_EQ(first.size(), 480U);  // every photo of the walk
  for (const CameraLine& line : first) {
    // From the dense poses, at most 1 ms from the photo, or the nearest pose, 43 ms after it.
    const Vector3d pose =
        line.time < kImuEnd ? onCircle(line.time) : onCircle(std::round(10 * line.time) / 10);
    const double within = line.time < kImuEnd ? kRadius * kRate * 0.001 + 1e-5 : 1e-5;
    EXPECT_LT((line.position - pose).norm(), within) << line.time;
  }
  const std::vector<CameraLine> second = readCameraFile("/tmp/cameras/trajectoryCamera2.txt.part1");
  ASSERT_EQ(second.size(), 1U);
  EXPECT_NEAR(second[0].time, 240.01, 1e-6);
  EXPECT_LT((second[0].position - onCircle(240)).norm(), 1e-5);
}

TEST(CameraTrajectories, PairEachPhotoWithTheNearestPoseLessThan50msAway) {
  std::vector<SLAM::PoseNode> poses;
  for (double time : {10.0, 10.08, 10.2}) poses.push_back(poseAt(time));
  struct Case {
    double time;
    int number;
    const char* name;
    double pose;  // the time of the pose it gets, or 0 for none
    const char* listedAs;
  };
  const Case cases[] = {
      {9.951, 0, "a", 10.0, "a"},   // 49 ms before the first pose
      {9.95, 1, "b", 0, ""},        // 50 ms
      {10.04, 2, "c", 10.0, "c"},   // midway: the earlier one
      {10.05, 3, "d", 10.08, "d"},  // the same pose twice
      {10.06, -1, "IMG/cam1/e.jpg", 10.08, "e.jpg"},
      {10.07, -1, "f.jpg", 10.08, "f.jpg"},
      {10.1, 4, "IMG\\g.jpg", 10.08, "IMG\\g.jpg"},
      {10.035, 7, "k", 10.08, "k"},      // before the last match: the nearest from there on
      {10.14, -1, "x\\y/h.jpg", 0, ""},  // 60 ms from both
      {10.0, 5, "i", 0, ""},             // before the last match: not found again
      {10.24, 6, "j", 10.2, "j"},
  };
  std::deque<SLAM::CAMDecode::CAMDecodeData> images;
  for (const Case& c : cases) images.push_back({c.number, c.time, c.name});
  const SLAM::poseFile::CameraPoses paired = mapping::transCameraPoses(poses, images);
  std::size_t next = 0;
  for (const Case& c : cases) {
    if (c.pose == 0) continue;
    ASSERT_LT(next, paired.size()) << c.name;
    const auto& [name, pose] = paired[next++];
    EXPECT_EQ(name, c.listedAs);
    EXPECT_EQ(pose.time, c.time) << c.name;
    EXPECT_EQ(pose.pose.translation, onCircle(c.pose)) << c.name;
  }
  EXPECT_EQ(next, paired.size());
}

}  // namespace
