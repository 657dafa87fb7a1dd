// What the simulated devices cost: they have 100 ms for each frame and each pair of images.
#include <benchmark/benchmark.h>

#include "sim/scene/camera.h"
#include "sim/scene/lidar.h"

namespace {

// Times the simulator's lidar frames, by place and number of rings, and its fisheye images. Each
// benchmark builds its scene before the loop, so that only the rendering is timed. The lidar's
// clock moves on a second per frame, while the camera repeats the same moment.
void LidarFrame(benchmark::State& state, const sim::Place& place) {
  const sim::Scene scene(place, {.rings = static_cast<int>(state.range(0))});
  double time = scene.start_time();
  for (auto _ : state) benchmark::DoNotOptimize(sim::lidar_frame(scene, time += 1));
}
BENCHMARK_CAPTURE(LidarFrame, building, sim::building())
    ->Arg(64)
    ->Arg(128)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(LidarFrame, yard, sim::yard())->Arg(64)->Unit(benchmark::kMillisecond);

void FisheyeImage(benchmark::State& state) {
  const sim::Scene scene(sim::building());
  for (auto _ : state) {
    benchmark::DoNotOptimize(sim::fisheye_image(scene, 0, scene.start_time(), state.range(0)));
  }
}
BENCHMARK(FisheyeImage)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond);

}  // namespace
