// The two heavy steps of a project's stop: placing the stored frames into the map, and validating
// the loops, each of which solves the whole trajectory once.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <filesystem>

#include "libs/trajmap/core/cloud_tools.h"
#include "libs/trajmap/io/binary_io.h"
#include "libs/trajmap/mapping/frame_thinning.h"
#include "libs/trajmap/mapping/saving_run.h"
#include "libs/trajmap/pose_graph/loop_validation.h"
#include "libs/trajmap/pose_graph/pose_graph_opt.h"
#include "sim/scene/places.h"
#include "sim/scene/slam/feed.h"

namespace {

namespace fs = std::filesystem;

constexpr int kFramesPerFile = 50;
constexpr int kStride = 2;  // about 30,000 points, of which the run stores 5,000

// Frames of a walk through the room, stored as a run stores them, with their true poses.
mapping::MapJob storedRun(int frames) {
  const sim::Scene scene(sim::room(), {.still_seconds = 0, .gait = {.laps = 40}});
  mapping::MapJob job{.binFolder = "/tmp/run/temp",
                      .saveMapFolder = "/tmp/run/project/SLAM_DATA",
                      .samplingGrid = 0.05F,
                      .framePointNum = 5000};
  fs::remove_all("/tmp/run");
  fs::create_directories(job.binFolder);
  fs::create_directories(job.saveMapFolder);
  SLAM::BinaryIO writer;
  SLAM::BinaryIO::Frames batch;
  for (int i = 0; i < frames; ++i) {
    const double start = scene.start_time() + i * sim::kFramePeriod;
    batch.push_back(std::make_shared<SLAM::ColorCloud>(mapping::thinEvenly(
        cloudTools::toColorCloud(*sim::undistorted_cloud(scene, start, kStride)),
        job.framePointNum)));
    job.poses.push_back(sim::true_pose(scene, start + sim::kFramePeriod));
    if (std::ssize(batch) == kFramesPerFile || i + 1 == frames) {
      if (!writer.writeBinaryXYZIRTRGB(job.binFolder, batch)) throw std::runtime_error("disk");
      batch.clear();
    }
  }
  return job;
}

void MapSaving(benchmark::State& state) {
  const mapping::MapJob job = storedRun(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    if (!mapping::saveMap(job)) state.SkipWithError("no map");
  }
  state.counters["per_frame"] = benchmark::Counter(
      state.range(0), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  state.counters["peak_GB"] = static_cast<double>(usage.ru_maxrss) / (1 << 20);
}
// 7,200 frames are 36 million points in two map chunks.
BENCHMARK(MapSaving)->Arg(1500)->Arg(7200)->Unit(benchmark::kMillisecond)->UseRealTime();

// Laps of the yard, each revisit a loop, with the weights of the default configuration.
void LoopValidation(benchmark::State& state) {
  const auto poseCount = static_cast<std::size_t>(state.range(0));
  const sim::Scene scene(sim::yard(), {.gait = {.laps = 100}});
  std::vector<SLAM::PoseNode> poses;
  for (std::size_t i = 0; i < poseCount; ++i) {
    SLAM::PoseNode node = sim::true_pose(scene, scene.start_time() + i * sim::kFramePeriod);
    node.pose.translation += 0.0001 * static_cast<double>(i) * Eigen::Vector3d::UnitY();  // drift
    poses.push_back(node);
  }
  constexpr std::size_t kLoops = 20;
  std::vector<SLAM::RelaTrans> loops;
  const std::size_t lap = 87 / 1.2 / sim::kFramePeriod;
  for (std::size_t k = 0; k < kLoops; ++k) {
    const std::size_t match = 40 + k * (poseCount - lap - 80) / kLoops;
    SLAM::RelaTrans loop{.frame_index_cur = match + lap, .frame_index_match = match, .score = 0.1};
    const Eigen::Isometry3d from = scene.pose(poses[match].time);
    const Eigen::Isometry3d to = scene.pose(poses[match + lap].time);
    const Eigen::Isometry3d relative = from.inverse() * to;
    loop.relative_pose = {relative.translation(), Eigen::Quaterniond(relative.linear())};
    loops.push_back(loop);
  }
  PoseGraphOpt graph;
  graph.setIMUWeight(3);
  graph.setLoopWeight(3);
  graph.setGnssWeight(3);
  std::size_t kept = 0;
  for (auto _ : state) {
    kept = pose_graph::filterValidLoopClosure(loops, poses, {}, graph.settings()).size();
  }
  state.counters["kept"] = static_cast<double>(kept);
}
BENCHMARK(LoopValidation)->Arg(3000)->Arg(6000)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace
