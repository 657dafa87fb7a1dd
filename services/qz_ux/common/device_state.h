#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>

namespace qz::ux {

// What the service's periodic tasks sleep. Their waits are counted in these ticks.
inline constexpr std::chrono::milliseconds kTick{50};
inline constexpr unsigned kTicksPerSecond = std::chrono::seconds(1) / kTick;

enum class UxState : std::uint32_t {
  kNotInit,
  kInit,  // waiting for the other services
  kReady,
  kPrepare,      // waiting for the SLAM service to start the project
  kPreparePose,  // waiting for the first pose of an embedded scene
  kCapture,
  kWaitClose,  // waiting for the SLAM service to finish the map
  kShutdown,
  kPreview,
  kError,
};

// What the other services have announced.
enum ReadyFlag : std::uint32_t {
  kTimeReady = 0x001,
  kMcuReady = 0x002,
  kLaserReady = 0x004,
  kCameraReady = 0x008,
  kGnssBoardReady = 0x010,
  kMotorReady = 0x020,
  kProjectReady = 0x040,
  kProjectStopped = 0x080,
  kPoseReady = 0x100,
};

// Where the device stands, for any thread to read. Only the state machine changes `state`.
struct DeviceState {
  std::atomic<UxState> state = UxState::kNotInit;
  std::atomic<std::uint32_t> ready_flags = 0;
  std::atomic<bool> shutting_down = false;     // a power-off or a reboot; never cleared
  std::atomic<bool> reboot_requested = false;  // never cleared
  std::atomic<bool> ready_debug = false;       // run projects without lidar and cameras

  bool has(std::uint32_t flags) const { return (ready_flags & flags) == flags; }

  // From the start of a project to its stop.
  bool recording() const {
    const UxState now = state;
    return now >= UxState::kPrepare && now <= UxState::kCapture;
  }

  // The same, and on until its map is finished.
  bool ux_project_running() const {
    const UxState now = state;
    return now >= UxState::kPrepare && now <= UxState::kWaitClose;
  }
};

}  // namespace qz::ux
