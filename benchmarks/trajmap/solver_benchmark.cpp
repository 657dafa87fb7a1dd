// The live pipeline with the dense lidar and the cameras, through the exported solver. A frame
// lasts 100 ms; "x_real_time" says how many times faster than that the solver keeps up.
#include <benchmark/benchmark.h>
#include <trajmap/solver.h>

#include <condition_variable>
#include <filesystem>
#include <mutex>

#include "benchmarks/trajmap/heap.h"
#include "sim/scene/calibration.h"
#include "sim/scene/places.h"
#include "sim/scene/slam/feed.h"
#include "tests/support/files.h"

namespace {

constexpr int kBatch = 10;          // frames made before each timed push
constexpr int kWarmUpFrames = 60;   // the standing start and the first steps
constexpr int kFramesPerPhoto = 5;  // both cameras
constexpr int kPhotoBlock = 8;
// Frames of 100 ms in an hour: 3,600 s / 0.1 s.
constexpr double kFramesPerHour = 36'000;

SLAM::SolverParams newProject(const std::string& folder) {
  const SLAM::SolverParams params{.upperMode = 1,
                                  .testMode = 1,
                                  .config_file = folder + "/calibration.json",
                                  .strTempFolder = folder + "/temp",
                                  .strProjectFolder = folder + "/project",
                                  .strOutFolder = folder + "/project/SLAM_DATA"};
  test::write_file(params.config_file, sim::calibration_json());
  std::filesystem::create_directories(params.strTempFolder);
  std::filesystem::create_directories(params.strOutFolder);
  return params;
}

struct Frame {
  std::vector<SLAM::IMUData> imu;
  SLAM::LidarCloud::Ptr cloud;
  std::vector<SLAM::IMGData> images;
};

using bench::heapMegabytes;

// Keeps a reference to the scene, which must outlive it.
class Feeder {
 public:
  explicit Feeder(const sim::Scene& scene) : scene_(scene) {}

  // The result depends only on the scene and the index: frame 5 covers 0.5 s to 0.6 s after the
  // scene's start.
  Frame make(int index) const {
    const double start = scene_.start_time() + index * sim::kFramePeriod;
    Frame frame{sim::imu_samples(scene_, start, start + sim::kFramePeriod),
                sim::lidar_cloud(scene_, start),
                {}};
    // The index test sits in the loop condition, so frames 0, 5, 10 and so on get one image from
    // each camera and the others get none. A batch of ten carries four images.
    for (int camera = 0; index % kFramesPerPhoto == 0 && camera < 2; ++camera) {
      frame.images.push_back(sim::camera_image(scene_, camera, start + 0.03, kPhotoBlock));
    }
    return frame;
  }

 private:
  const sim::Scene& scene_;
};

class Counter {
 public:
  // Static so that it can serve as a plain callback; user must point to the Counter that was
  // registered with it.
  static void onState(const int&, const int&, const int&, void* user) {
    auto& self = *static_cast<Counter*>(user);
    const std::lock_guard lock(self.mutex_);
    ++self.states_;
    self.changed_.notify_all();
  }
  // The count is never reset, so callers pass the total since registration, not the number still
  // to come. Returns at once if that total is already reached.
  void waitFor(int states) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return states_ >= states; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  int states_ = 0;
};

void push(SLAM::RealTimeSlamSolver& solver, Frame frame) {
  solver.pushImuData(std::move(frame.imu));
  solver.pushLiDARFrame(frame.cloud);
  for (SLAM::IMGData& image : frame.images) solver.pushImage(std::move(image));
}

void DenseLidarWithColour(benchmark::State& state) {
  const sim::Scene scene(sim::yard(), {.gait = {.laps = 3}, .rings = 128});
  const SLAM::SolverParams params = newProject("/tmp/run");
  const Feeder feeder(scene);
  // Declared before the solver and so destroyed after it, which keeps the pointer given to the
  // callback valid for the solver's whole life.
  Counter counter;
  SLAM::RealTimeSlamSolver solver;
  solver.outputCallBack(nullptr, nullptr, nullptr, nullptr, Counter::onState, &counter);
  solver.setSolverData(params);

  int frames = 0;
  constexpr int kHeldBack = 4;  // the solver works on a frame once four newer ones wait
  for (; frames < kWarmUpFrames; ++frames) push(solver, feeder.make(frames));
  // With 60 frames pushed this waits for 55 states: the four held back are left out, and one more
  // as slack.
  counter.waitFor(frames - kHeldBack - 1);
  const double startMegabytes = heapMegabytes();
  const int firstTimed = frames;

  for (auto _ : state) {
    // Simulating the frames is not the solver's work, so the clock stands still meanwhile.
    state.PauseTiming();
    std::vector<Frame> batch;
    for (int i = 0; i < kBatch; ++i) batch.push_back(feeder.make(frames + i));
    state.ResumeTiming();
    for (Frame& frame : batch) push(solver, std::move(frame));
    frames += kBatch;
    // The target moves on by ten with each batch, 65 after the first, so the solver cannot fall
    // further and further behind unnoticed.
    counter.waitFor(frames - kHeldBack - 1);
  }
  // Read before the solver stops, while it still holds its data; the warm-up's share is in the
  // start value.
  const double growth = (heapMegabytes() - startMegabytes) / (frames - firstTimed);
  state.counters["x_real_time"] =
      benchmark::Counter(kBatch * sim::kFramePeriod, benchmark::Counter::kIsIterationInvariantRate);
  state.counters["heap_MB"] = heapMegabytes();
  state.counters["MB_per_frame"] = growth;
  state.counters["hour_GB"] = (startMegabytes + growth * kFramesPerHour) / 1024;
  solver.stopSolver();
}
// Wall time, because this thread mostly waits and its own CPU time would miss the solver's work.
BENCHMARK(DenseLidarWithColour)->Iterations(100)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
