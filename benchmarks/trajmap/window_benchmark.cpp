// The window estimator on a walk of the scene, with its window full: for each new measurement the
// worker solves the window of 100 entries and the new one, then marginalises the oldest entry.
// The time is the solve's; "marginalise_ms" is the marginalisation's.
#include <benchmark/benchmark.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>

#include "libs/trajmap/core/log.h"
#include "libs/trajmap/fusion/fused_pose_estimator.h"
#include "libs/trajmap/fusion/tests/scene_walk.h"
#include "tests/support/wait.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kWarmUpSolves = 10;  // with the window full, before the timed ones

// Times the worker's solves and marginalisations by the records it writes around them.
class Phases : public SLAM::IAppender {
 public:
  Phases() { SLAM::attachLogAppender(this); }
  ~Phases() override { SLAM::detachLogAppender(this); }

  // On the worker, as it logs.
  void write(const SLAM::LogRecord& record) override {
    const auto now = Clock::now();
    const auto has = [&](const char* text) {
      return record.message.find(text) != std::string::npos;
    };
    const std::lock_guard lock(mutex_);
    if (has("Excute graph optimization")) {
      solveStart_ = now;
    } else if (has("Excute marginalization")) {
      lastSolve_ = now - solveStart_;
      marginalisationStart_ = now;
    } else if (has("Do not need marginalization")) {
      full_ = false;
    } else if (has("Optimization time")) {
      lastMarginalisation_ = now - marginalisationStart_;
      ++finished_;
      changed_.notify_all();
    } else if (has("The current length of the queue")) {
      full_ = true;  // unless the marginalisation says otherwise
    }
  }

  struct Solve {
    std::chrono::duration<double> solve;
    std::chrono::duration<double> marginalisation;
    bool marginalised;
  };

  int finished() {
    const std::lock_guard lock(mutex_);
    return finished_;
  }

  Solve waitForSolve(int count) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return finished_ >= count; });
    return {lastSolve_, lastMarginalisation_, full_};
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  Clock::time_point solveStart_, marginalisationStart_;
  Clock::duration lastSolve_{}, lastMarginalisation_{};
  bool full_ = false;
  int finished_ = 0;
};

void BM_WindowSolve(benchmark::State& state) {
  const sim::Scene scene = test::estimator_scene();
  Phases phases;
  FusedPoseEstimator estimator(0);
  test::configure_estimator(estimator);
  test::EstimatorWalk walk(scene);
  double time = scene.start_time() + 1;
  // One measurement, and the solve it brings once the worker runs.
  const auto step = [&] {
    const int before = phases.finished();
    walk.feed(estimator, time);
    time += sim::kFramePeriod;
    if (!estimator.workerRunning()) return Phases::Solve{};
    if (!test::wait_until([&] { return estimator.settled(); }) || phases.finished() == before) {
      return Phases::Solve{};
    }
    return phases.waitForSolve(before + 1);
  };
  while (!step().marginalised) {
    if (time > scene.start_time() + 60) {
      state.SkipWithError("the window never filled");
      return;
    }
  }
  for (int i = 0; i < kWarmUpSolves; ++i) step();

  double marginalisation = 0;
  for (auto _ : state) {
    const Phases::Solve solve = step();
    if (!solve.marginalised) {
      state.SkipWithError("a measurement brought no solve of the full window");
      return;
    }
    state.SetIterationTime(solve.solve.count());
    marginalisation += solve.marginalisation.count();
  }
  state.counters["marginalise_ms"] =
      benchmark::Counter(1000 * marginalisation, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_WindowSolve)->UseManualTime()->Iterations(300)->Unit(benchmark::kMillisecond);

}  // namespace
