#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>

namespace qz::nav {

// The microcontroller's time base: GNSS time, or its own free-running one.
enum class TimedType : std::uint8_t { kReal = 0, kFake = 1 };

struct Project {
  std::filesystem::path folder;
  std::string start_time;  // as 2026-06-30-121535
  // Counts the projects of this process from 1, so that a recorder that looks seldom cannot take
  // two of them for one.
  std::uint32_t serial = 0;
};

// What the microcontroller's command service has settled and the other modules go by. Any thread
// may read, and no read waits for I/O.
class NavState {
 public:
  std::atomic<bool> without_gnss = false;
  std::atomic<bool> mcu_ready = false;
  std::atomic<TimedType> timed_type = TimedType::kFake;
  std::atomic<std::uint32_t> leap_seconds = 18;
  std::atomic<std::uint8_t> scene = 0;

  void begin_project(Project project) {
    const std::lock_guard lock(mutex_);
    project.serial = ++projects_;
    project_ = std::move(project);
    running_serial_ = projects_;
  }
  void end_project() { running_serial_ = 0; }

  bool recording() const { return running_serial_ != 0; }
  bool is_running(const Project& project) const { return running_serial_ == project.serial; }
  std::optional<Project> running_project() const {
    const std::lock_guard lock(mutex_);
    return recording() ? std::optional(project_) : std::nullopt;
  }

  // Whether IMU samples go to the tilt process: the scenes 11 to 20 are those with a pole.
  bool mcu_cmd_project_scene_need_imu_algorithm() const {
    return timed_type == TimedType::kReal && (!recording() || (scene >= 11 && scene <= 20));
  }

 private:
  mutable std::mutex mutex_;
  Project project_;
  std::uint32_t projects_ = 0;
  std::atomic<std::uint32_t> running_serial_ = 0;
};

}  // namespace qz::nav
