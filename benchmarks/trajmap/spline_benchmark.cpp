// The position spline of the high-frequency trajectory: one evaluation per IMU sample of a 10 Hz
// trajectory. Walked in ascending time, as the densification does, an evaluation continues from
// the segment of the one before, so its cost does not depend on the trajectory's length; in
// random order each one searches from the first knot.
#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

#include "libs/trajmap/mapping/cubic_hermite_spline.h"

namespace {

constexpr double kPosePeriod = 0.1;         // s
constexpr int kSamplesPerPose = 50;         // a 500 Hz IMU
constexpr std::size_t kRandomTimes = 4096;  // cycled through

// A walk at 1.2 m/s around a circle of 20 m radius, one knot a pose.
CubicHermiteSpline walk(std::size_t poses) {
  std::vector<double> knots(poses);
  std::vector<Eigen::Vector3d> values(poses);
  for (std::size_t i = 0; i < poses; ++i) {
    knots[i] = static_cast<double>(i) * kPosePeriod;
    const double angle = 1.2 / 20 * knots[i];
    values[i] = Eigen::Vector3d(20 * std::cos(angle), 20 * std::sin(angle), 0.1 * std::sin(angle));
  }
  return CubicHermiteSpline(std::move(knots), std::move(values));
}

// Times of the IMU samples, in order; at the end the walk starts over from the first knot.
void AscendingQueries(benchmark::State& state) {
  const auto poses = static_cast<std::size_t>(state.range(0));
  CubicHermiteSpline spline = walk(poses);
  const double step = kPosePeriod / kSamplesPerPose;
  const std::size_t samples = (poses - 1) * kSamplesPerPose;
  std::size_t sample = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(spline.evaluate(static_cast<double>(sample) * step));
    if (++sample == samples) sample = 0;
  }
  state.counters["poses"] = static_cast<double>(poses);
}
BENCHMARK(AscendingQueries)->RangeMultiplier(10)->Range(1'000, 1'000'000);

// Uniformly random times over the whole trajectory.
void RandomQueries(benchmark::State& state) {
  const auto poses = static_cast<std::size_t>(state.range(0));
  CubicHermiteSpline spline = walk(poses);
  std::mt19937_64 random(7);
  std::uniform_real_distribution<double> time(0, static_cast<double>(poses - 1) * kPosePeriod);
  std::vector<double> times(kRandomTimes);
  for (double& t : times) t = time(random);
  std::size_t next = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(spline.evaluate(times[next]));
    next = (next + 1) % kRandomTimes;
  }
  state.counters["poses"] = static_cast<double>(poses);
}
BENCHMARK(RandomQueries)->RangeMultiplier(10)->Range(1'000, 1'000'000);

}  // namespace
