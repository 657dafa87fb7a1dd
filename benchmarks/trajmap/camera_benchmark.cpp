// The camera files of a project's stop for a walk of a quarter of an hour and of an hour: 10 Hz
// poses, a 500 Hz IMU, and two cameras that take a photo a second, the second 7 ms after the first.
// "peak_MB" is the most the heap held during the step above what it held before (the run's poses,
// IMU samples and photo indexes included there), "photos" the lines written.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "benchmarks/trajmap/heap.h"
#include "libs/trajmap/mapping/trajectory_files.h"

namespace {

constexpr double kPosePeriod = 0.1;   // s, a lidar frame
constexpr double kImuPeriod = 0.002;  // s
constexpr double kPhotoPeriod = 1;    // s
constexpr double kSecondCameraDelay = 0.007;
constexpr double kRadius = 20;      // m
constexpr double kTurnRate = 0.06;  // rad/s, 1.2 m/s around the circle

SLAM::PoseNode poseAt(double time) {
  SLAM::PoseNode pose;
  pose.time = time;
  const double angle = kTurnRate * time;
  pose.pose.translation = {kRadius * std::cos(angle), kRadius * std::sin(angle), 1.5};
  pose.pose.rotation = Eigen::AngleAxisd(angle + M_PI / 2, Eigen::Vector3d::UnitZ());
  return pose;
}

mapping::MapJob walk(double seconds) {
  mapping::MapJob job{.saveMapFolder = "/tmp/cameras"};
  const auto poses = static_cast<int>(seconds / kPosePeriod);
  job.poses.reserve(poses + 1);
  for (int i = 0; i <= poses; ++i) job.poses.push_back(poseAt(i * kPosePeriod));
  const auto samples = static_cast<int>(seconds / kImuPeriod);
  job.imuData.reserve(samples);
  for (int i = 1; i < samples; ++i) {
    job.imuData.push_back(
        {i * kImuPeriod, Eigen::Vector3d(0, 0, 9.8), Eigen::Vector3d(0, 0, kTurnRate)});
  }
  for (double delay : {0.0, kSecondCameraDelay}) {
    std::deque<SLAM::CAMDecode::CAMDecodeData> images;
    for (double time = 0.5; time < seconds; time += kPhotoPeriod) {
      char name[40];
      std::snprintf(name, sizeof name, "%.6f.jpg", time + delay);
      images.push_back({static_cast<int>(images.size()), time + delay, name});
    }
    job.camDataVector.push_back(std::move(images));
    job.camExtrinsics.emplace_back();
  }
  return job;
}

std::size_t linesOf(const std::string& path) {
  std::ifstream file(path);
  std::size_t lines = 0;
  for (std::string line; std::getline(file, line);) ++lines;
  return lines;
}

void CameraFiles(benchmark::State& state) {
  std::filesystem::remove_all("/tmp/cameras");
  std::filesystem::create_directories("/tmp/cameras");
  const mapping::MapJob job = walk(static_cast<double>(state.range(0)));
  double peak = 0;
  for (auto _ : state) {
    bench::PeakHeap heap;
    if (!mapping::saveCameraTrajectories(job, job.poses)) state.SkipWithError("not written");
    peak = std::max(peak, heap.stop());
  }
  state.counters["peak_MB"] = peak;
  // Less the header line of each file.
  state.counters["photos"] = static_cast<double>(linesOf("/tmp/cameras/trajectoryCamera1.txt") +
                                                 linesOf("/tmp/cameras/trajectoryCamera2.txt") - 2);
}
BENCHMARK(CameraFiles)
    ->Arg(900)
    ->Arg(3600)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);

}  // namespace
