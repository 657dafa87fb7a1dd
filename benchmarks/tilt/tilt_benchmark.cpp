#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "libs/tilt_core/core.h"
#include "libs/tilt_core/tests/swung_pole.h"

namespace qz::tilt {
namespace {

// A gentle swing aligns the bank but never leads to the final pick, so all nine keep running.
void TiltStepWithNineEstimators(benchmark::State& state) {
  constexpr long kPeriodMs = 5, kAlignedMs = 10'000;
  const sim::Pole pole(sim::Swing{.amplitude = 12 * sim::kDegree}, {});
  const auto core = std::make_unique<Core>();
  SURVEY_TILT output{};
  SURVEY_TILT_LOG log{};
  long ms = 0;
  core->run(input_at(pole, ms += kPeriodMs), output, log);
  core->post(kRestart);
  while (ms < kAlignedMs) core->run(input_at(pole, ms += kPeriodMs), output, log);

  std::vector<ZARPO_STRUCT> inputs(state.max_iterations);
  for (ZARPO_STRUCT& input : inputs) input = input_at(pole, ms += kPeriodMs);
  auto input = inputs.begin();
  for (auto _ : state) core->run(*input++, output, log);
}
BENCHMARK(TiltStepWithNineEstimators)->Iterations(20'000)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace qz::tilt
