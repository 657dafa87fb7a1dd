#pragma once

#include <array>
#include <memory>
#include <mutex>

#include "services/qz_slam/solver/solver.h"

namespace qz::laser {

enum class Input { kLidar, kImu, kGnss, kAttitude, kTimeDifference, kImage0, kImage1, kCount };

// The inputs' only way to the solver: open during a project, closed otherwise. It knows which
// inputs are still inside, so that the stop can wait for them. Thread-safe.
class SolverGate {
 public:
  void open(std::shared_ptr<Solver> solver) {
    const std::lock_guard lock(mutex_);
    solver_ = std::move(solver);
  }

  void close() { open(nullptr); }

  bool is_open() const {
    const std::lock_guard lock(mutex_);
    return solver_ != nullptr;
  }

  bool is_busy(Input input) const {
    const std::lock_guard lock(mutex_);
    return inside_[static_cast<std::size_t>(input)];
  }

  // Calls `push` with the solver, if the gate is open. Each input has one thread.
  template <typename Push>
  bool pass(Input input, Push push) {
    const std::shared_ptr<Solver> solver = enter(input);
    if (!solver) return false;
    push(*solver);
    const std::lock_guard lock(mutex_);
    inside_[static_cast<std::size_t>(input)] = false;
    return true;
  }

 private:
  std::shared_ptr<Solver> enter(Input input) {
    const std::lock_guard lock(mutex_);
    inside_[static_cast<std::size_t>(input)] = solver_ != nullptr;
    return solver_;
  }

  mutable std::mutex mutex_;
  std::shared_ptr<Solver> solver_;
  std::array<bool, static_cast<std::size_t>(Input::kCount)> inside_{};
};

}  // namespace qz::laser
