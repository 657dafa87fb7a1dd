#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <vector>

#include "libs/inclino/api/inclino.h"
#include "sim/scene/pole.h"

namespace {

std::atomic<long> allocations{0};

}  // namespace

// Counts the allocations of the whole program, the library's included.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t size) {
  ++allocations;
  if (void* p = std::malloc(size)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

using Eigen::Vector3d;
constexpr double kDegree = sim::kDegree;

// A pole swinging about its tip, sampled at 100 Hz with a fix every 100 ms, as the navigation
// service hands it over for an IMU of type 16505.
std::vector<tilt_data_double> inputs(int count) {
  sim::PoleSettings settings{.length = 2, .gravity = 9.7934};
  const sim::Pole pole(sim::Swing{.heading = 40 * kDegree, .still_seconds = 6}, settings);
  std::vector<tilt_data_double> out(count);
  for (int i = 0; i < count; ++i) {
    const double t = i * 0.01;
    const sim::ImuSample s = pole.imu(t);
    const Vector3d g = Vector3d(-s.acc.y(), s.acc.x(), s.acc.z()) / 9.80665;
    const Vector3d w = Vector3d(-s.gyr.y(), s.gyr.x(), s.gyr.z()) / kDegree;
    tilt_data_double& in = out[i];
    in = {.imutime = 300000 + t, .imu = {-g.y(), g.x(), g.z(), -w.y(), w.x(), w.z()}, .rod = 2};
    if (i % 10 == 1) {
      const sim::GnssFix fix = pole.gnss_fix(t - 0.01);
      in.gpstime = 300000 + t - 0.01;
      in.week = 2371;
      in.lat = fix.position.latitude * kDegree;
      in.lon = fix.position.longitude * kDegree;
      in.hgt = fix.position.height;
      for (int k = 0; k < 3; ++k) {
        in.vel[k] = fix.velocity[k];
        in.pos_std[k] = 0.01;
        in.vel_std[k] = 0.05;
      }
      in.state = 11;
      in.bgnss = in.bflag = 1;
    }
  }
  return out;
}

// One epoch of the aligned, converged tilt process, with and without a fix.
void TiltEpochOnceAligned(benchmark::State& state) {
  constexpr int kAligned = 6000;
  std::vector<tilt_data_double> data = inputs(kAligned + int(state.max_iterations));
  tilt_result out{};
  for (int i = 0; i < kAligned; ++i) VIDO_PROCESS_Struct(&data[i], &out, 2, 16505, 1);
  if (out.tiltmeasure != 0) state.SkipWithError("not usable after 60 s");
  const long before = allocations;
  auto in = data.begin() + kAligned;
  for (auto _ : state) VIDO_PROCESS_Struct(&*in++, &out, 2, 16505, 1);
  state.counters["allocations"] = double(allocations - before);
  state.counters["status"] = out.tiltmeasure;
}
BENCHMARK(TiltEpochOnceAligned)->Iterations(20'000)->Unit(benchmark::kMicrosecond);

}  // namespace
