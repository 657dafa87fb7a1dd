#pragma once

#include <cstdint>
#include <string>

namespace SLAM {

struct SolverParams {
  std::int32_t reserved = 0;
  std::int32_t upperMode = 0;   // 1 scans; anything else only locates
  std::int32_t scenceMode = 0;  // the solver replaces it by the project's "PrjMode"
  std::int32_t testMode = 0;
  std::int32_t quality_mode = 0;  // a map is written for 0, 1 and 99
  std::string config_file;        // the device calibration
  std::string param_file;         // empty for the built-in defaults
  std::string strTempFolder;      // frame files and keyframes
  std::string strProjectFolder;   // where the run's input files are looked up
  std::string strOutFolder;       // log, trajectories and map
};

// What takes the place of SystemStatus::state at the end of a run.
enum class SlamPhase : std::int32_t {
  MapAborted = 4,
  SolverStopped = 5,
  MapStarted = 6,
  MapFinished = 7,
};

// The status of one frame or of one phase.
struct SystemStatus {
  std::int32_t state = 0;      // 0 none, 1 initialising, 2 tracking, 3 degraded, 4 failed
  std::int32_t sub_state = 0;  // replaced by combinedCode() when the status is published
  std::int32_t sub_progress = 0;
  std::int32_t warning1 = 1;
  std::int32_t warning2 = 0;
  std::int32_t warning3 = 0;
  std::int32_t warning4 = 0;
  std::int32_t warning5 = 0;
  std::int32_t reserved1 = 255;
  std::int32_t reserved2 = -256;

  static constexpr SystemStatus of(SlamPhase phase) {
    return {.state = static_cast<std::int32_t>(phase)};
  }
  constexpr bool is(SlamPhase phase) const { return state == static_cast<std::int32_t>(phase); }
  constexpr std::int32_t combinedCode() const {
    return warning1 | warning2 | warning3 | warning4 | warning5;
  }
};

// Callbacks get the user pointer that was registered with them. What they get by reference is valid
// only during the call.
using POSMessageOut = void (*)(const char* text, void* user);
using POSProgressTime = void (*)(const int& percent, const int& remainingSeconds, void* user);
using StateOut = void (*)(const int& state, const int& sub_state, const int& sub_progress,
                          void* user);

}  // namespace SLAM
