// The two offline denoisers on clouds of the same points, four small patches near the corners of a
// box from 10 m to 10 km across. The patches are the same in every box, so the occupied cells are
// too; only the box grows. "peak_MB" is the most the heap held during a call above what it held
// before (the input cloud included there), "box_cells" the cells of the box at the denoiser's
// edge, "occupied" those that hold points.
#include <benchmark/benchmark.h>

#include <cmath>
#include <iostream>
#include <limits>
#include <random>

#include "benchmarks/trajmap/heap.h"
#include "libs/trajmap/mapping/denoise.h"
#include "libs/trajmap/mapping/denoising.h"

namespace {

constexpr int kPoints = 100'000;
constexpr float kPatch = 1.5F;    // m, the side of a patch
constexpr float kInset = 0.25F;   // m, from a corner of the box to the patch
constexpr float kNoise = 0.005F;  // m, across a patch's surface
constexpr int kPatches = 4;
constexpr double kDenoiseCell = 1.0;  // m, as the walked-scan settings use
constexpr double kSmoothingRadius = 0.2;
constexpr double kThinningCell = 0.02;

// Gently curved, noisy patches near four corners of a box of the given side; the same points,
// shifted by whole metres, whatever the side. A patch keeps clear of the 1 m cell boundaries
// across its surface, so that rounding far from the origin cannot add a cell.
SLAM::ColorCloud::Ptr patches(float side) {
  const float far = side - 2 * kInset - kPatch;
  const Eigen::Vector3f corners[kPatches] = {
      {0, 0, 0}, {far, 0, far}, {0, far, far}, {far, far, 0}};
  std::mt19937 random(3);
  std::uniform_real_distribution<float> across(kInset, kInset + kPatch);
  std::normal_distribution<float> noise(0, kNoise);
  SLAM::ColorCloud::Ptr cloud(new SLAM::ColorCloud);
  cloud->reserve(kPoints);
  for (int i = 0; i < kPoints; ++i) {
    const float u = across(random);
    const float v = across(random);
    const float w = 0.5F + 0.05F * std::sin(u) * std::cos(v) + noise(random);
    const Eigen::Vector3f& corner = corners[i % kPatches];
    PointXYZIRTRGB p;
    p.x = corner.x() + u;
    p.y = corner.y() + v;
    p.z = corner.z() + w;
    cloud->push_back(p);
  }
  return cloud;
}

// The denoisers print as they go; that is not the benchmark's output.
class Quiet {
 public:
  Quiet() : saved_(std::cout.rdbuf(nullptr)) {}
  ~Quiet() { std::cout.rdbuf(saved_); }
  Quiet(const Quiet&) = delete;
  Quiet& operator=(const Quiet&) = delete;

 private:
  std::streambuf* saved_;
};

// The cells of the cloud's bounding box at the given edge.
double boxCells(const SLAM::ColorCloud& cloud, double edge) {
  Eigen::Vector3f low = Eigen::Vector3f::Constant(std::numeric_limits<float>::max());
  Eigen::Vector3f high = Eigen::Vector3f::Constant(std::numeric_limits<float>::lowest());
  for (const PointXYZIRTRGB& p : cloud) {
    low = low.cwiseMin(p.getVector3fMap());
    high = high.cwiseMax(p.getVector3fMap());
  }
  double cells = 1;
  for (int axis = 0; axis < 3; ++axis) cells *= std::floor((high[axis] - low[axis]) / edge) + 1;
  return cells;
}

void DenoiseMemory(benchmark::State& state) {
  const auto side = static_cast<float>(state.range(0));
  const SLAM::ColorCloud::Ptr input = patches(side);
  Denoise::CellGrid cells;
  {
    const Quiet quiet;
    Denoise().VoxelGridSampling_HashCube(input, cells, kDenoiseCell, kDenoiseCell, kDenoiseCell);
  }
  double peak = 0;
  std::size_t kept = 0;
  for (auto _ : state) {
    state.PauseTiming();
    SLAM::ColorCloud::Ptr cloud(new SLAM::ColorCloud(*input));
    const Quiet quiet;
    bench::PeakHeap heap;
    state.ResumeTiming();
    if (!Denoise().dualAlgorithmVoxel(cloud, 30, 15, 0.09, kDenoiseCell)) {
      state.SkipWithError("not processed");
    }
    state.PauseTiming();
    peak = std::max(peak, heap.stop());
    kept = cloud->size();
    state.ResumeTiming();
  }
  state.counters["peak_MB"] = peak;
  state.counters["box_cells"] = static_cast<double>(cells.total);
  state.counters["occupied"] = static_cast<double>(cells.occupied.size());
  state.counters["kept"] = static_cast<double>(kept);
}
BENCHMARK(DenoiseMemory)
    ->RangeMultiplier(10)
    ->Range(10, 10'000)
    ->Iterations(3)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

void DenoisingMemory(benchmark::State& state) {
  const auto side = static_cast<float>(state.range(0));
  const SLAM::ColorCloud::Ptr input = patches(side);
  double peak = 0;
  std::size_t kept = 0;
  for (auto _ : state) {
    state.PauseTiming();
    SLAM::ColorCloud::Ptr output(new SLAM::ColorCloud);
    const Quiet quiet;
    bench::PeakHeap heap;
    state.ResumeTiming();
    Denoising(kSmoothingRadius, kThinningCell).applyFiltering(input, output);
    state.PauseTiming();
    peak = std::max(peak, heap.stop());
    kept = output->size();
    state.ResumeTiming();
  }
  state.counters["peak_MB"] = peak;
  state.counters["box_cells"] = boxCells(*input, kThinningCell);
  state.counters["kept"] = static_cast<double>(kept);
}
BENCHMARK(DenoisingMemory)
    ->RangeMultiplier(10)
    ->Range(10, 10'000)
    ->Iterations(3)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
