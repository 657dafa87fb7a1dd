// What the odometry costs on the solver's thread, which has three cores of the board. Only the
// odometry's own calls are timed, not the simulation of the frames.
#include <benchmark/benchmark.h>
#include <omp.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <new>

#include "libs/trajmap/odometry/maps/voxel_local_map.h"
#include "libs/trajmap/odometry/tests/scene_run.h"
#include "sim/scene/slam/feed.h"

// Counts the allocations of the whole program, for the search pass below. The replacement pair
// is malloc and free, which GCC cannot see through where it inlines a deallocation.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
namespace {
std::atomic<long> g_allocations{0};
}  // namespace

void* operator new(std::size_t size) {
  ++g_allocations;
  if (void* memory = std::malloc(size == 0 ? 1 : size)) return memory;
  throw std::bad_alloc();
}
void operator delete(void* memory) noexcept { std::free(memory); }
void operator delete(void* memory, std::size_t) noexcept { std::free(memory); }

namespace {

constexpr int kSolverCores = 3;

double percentile(std::vector<double> values, double share) {
  if (values.empty()) return 0;
  const auto at = values.begin() + static_cast<std::ptrdiff_t>(share * (values.size() - 1));
  std::ranges::nth_element(values, at);
  return *at;
}

double residentMiB() {
  long pages = 0, resident = 0;
  std::ifstream("/proc/self/statm") >> pages >> resident;
  return static_cast<double>(resident) * ::sysconf(_SC_PAGESIZE) / (1 << 20);
}

// The start's messages would drown the results.
class QuietOutput {
 public:
  QuietOutput() { std::cout.setstate(std::ios::failbit); }
  ~QuietOutput() { std::cout.clear(); }
};

// The odometry's hot path: the neighbours of 4,000 thinned points of a frame in the voxel map of
// the device, built from 30 frames of the building at their true poses. One worker; the odometry
// spreads a pass over its three.
void SearchPass(benchmark::State& state) {
  constexpr int kMapFrames = 30;
  constexpr std::size_t kQueries = 4000;
  constexpr int kNeighbours = 5;
  const sim::Scene scene(sim::building(), {.still_seconds = 0});
  const auto world_frame = [&](int index) {
    const double begin = scene.start_time() + 2 + index * sim::kFramePeriod;
    SLAM::LidarCloud::Ptr cloud = sim::undistorted_cloud(scene, begin, 6);
    const Eigen::Isometry3f pose = scene.pose(cloud->back().time).cast<float>();
    for (PointXYZIRT& point : *cloud) point.getVector3fMap() = pose * point.getVector3fMap();
    return cloud;
  };
  const long at_start = g_allocations;
  SLAM::LidarCloud merged;
  for (int i = 0; i < kMapFrames; ++i) merged += *world_frame(i);
  VoxelLocalMap map(0.1, kNeighbours, 1);
  map.seedLocalMapFromWorldCloud(merged, 0);

  const SLAM::LidarCloud::Ptr frame = world_frame(kMapFrames);
  std::vector<Eigen::Vector3f> queries;
  for (std::size_t i = 0; i < frame->size() && queries.size() < kQueries;
       i += std::max<std::size_t>(1, frame->size() / kQueries)) {
    queries.push_back((*frame)[i].getVector3fMap());
  }
  const Eigen::Vector3d sensor = scene.pose(frame->back().time).translation();
  std::vector<NearPoint> room(kNeighbours);
  std::size_t found = 0;
  long allocations = 0;
  for (auto _ : state) {
    const long before = g_allocations;
    for (const Eigen::Vector3f& query : queries) found += map.searchNearest(query, sensor, room);
    allocations += g_allocations - before;
  }
  benchmark::DoNotOptimize(found);
  state.counters["queries"] = static_cast<double>(queries.size());
  state.counters["found_per_query"] =
      static_cast<double>(found) / (static_cast<double>(state.iterations()) * queries.size());
  // That the counter counts.
  state.counters["setup_allocations"] = static_cast<double>(g_allocations - at_start);
  state.counters["allocations_per_pass"] =
      static_cast<double>(allocations) / static_cast<double>(state.iterations());
}
BENCHMARK(SearchPass)->Unit(benchmark::kMillisecond);

// One tracked frame of about 10,000 points on a walk through the building with its four turns.
void TrackFrame(benchmark::State& state) {
  constexpr int kFrames = 400;
  omp_set_num_threads(kSolverCores);
  const QuietOutput quiet;
  test::SceneRun run(sim::Scene(sim::building(), {.still_seconds = 2}));
  if (!run.start()) state.SkipWithError("no start");
  std::vector<test::SceneRun::Frame> frames;
  for (int i = 0; i < kFrames; ++i) frames.push_back(run.nextFrame());

  std::vector<double> ms;
  double points = 0;
  int untracked = 0;
  for (auto _ : state) {
    const test::SceneRun::Frame& frame = frames[ms.size()];
    points += frame.cloud->size();
    const test::SceneRun::Step step = run.process(frame);
    untracked += step.code != LidarOdometry::kOk;
    ms.push_back(step.seconds * 1e3);
    state.SetIterationTime(step.seconds);
  }
  state.counters["points"] = points / ms.size();
  state.counters["median_ms"] = percentile(ms, 0.5);
  state.counters["p99_ms"] = percentile(ms, 0.99);
  state.counters["untracked"] = untracked;
}
BENCHMARK(TrackFrame)->Iterations(400)->UseManualTime()->Unit(benchmark::kMillisecond);

// The frame that closes a standing start: it merges the still window into the first map.
void StandingStartClosingFrame(benchmark::State& state) {
  omp_set_num_threads(kSolverCores);
  const QuietOutput quiet;
  std::uint64_t seed = 1;
  std::vector<double> ms;
  for (auto _ : state) {
    test::SceneRun run(sim::Scene(sim::room(), {.seed = seed++}));
    test::SceneRun::Step step;
    for (int frame = 0; frame < 100; ++frame) {
      step = run.step();
      if (step.code == LidarOdometry::kInitialDone) break;
    }
    if (step.code != LidarOdometry::kInitialDone) state.SkipWithError("no start");
    ms.push_back(step.seconds * 1e3);
    state.SetIterationTime(step.seconds);
  }
  state.counters["max_ms"] = *std::ranges::max_element(ms);
}
BENCHMARK(StandingStartClosingFrame)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);

// A walk of a kilometre along a corridor that never comes back: the time per frame stays flat and
// the memory levels off, because the map forgets what lies far behind.
void KilometreWalk(benchmark::State& state) {
  constexpr double kLengthM = 1000;
  omp_set_num_threads(kSolverCores);
  const QuietOutput quiet;
  for (auto _ : state) {
    test::SceneRun run(sim::Scene(sim::corridor(kLengthM), {.still_seconds = 2}));
    run.setStride(6);
    if (!run.start()) state.SkipWithError("no start");
    const int frames =
        static_cast<int>((run.scene().end_time() - run.scene().start_time()) / sim::kFramePeriod) -
        40;
    std::vector<double> ms;
    std::vector<double> resident;
    int untracked = 0;
    double seconds = 0, worst_position_m = 0;
    for (int i = 0; i < frames; ++i) {
      const test::SceneRun::Step step = run.step();
      untracked += step.code != LidarOdometry::kOk;
      worst_position_m = std::max(worst_position_m, step.position_error_m);
      ms.push_back(step.seconds * 1e3);
      seconds += step.seconds;
      if ((i + 1) % (frames / 4) == 0) resident.push_back(residentMiB());
    }
    state.SetIterationTime(seconds);
    const int part = std::min(1000, frames / 4);
    state.counters["frames"] = frames;
    state.counters["first_median_ms"] = percentile({ms.begin(), ms.begin() + part}, 0.5);
    state.counters["last_median_ms"] = percentile({ms.end() - part, ms.end()}, 0.5);
    state.counters["p99_ms"] = percentile(ms, 0.99);
    for (std::size_t q = 0; q < resident.size() && q < 4; ++q) {
      state.counters["rss_mib_" + std::to_string(q + 1) + "q"] = resident[q];
    }
    state.counters["untracked"] = untracked;
    state.counters["worst_position_m"] = worst_position_m;
  }
}
BENCHMARK(KilometreWalk)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

}  // namespace
