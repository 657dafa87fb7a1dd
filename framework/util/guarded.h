#pragma once

#include <mutex>
#include <utility>

namespace qz {

// A value that threads share, and that can be reached only under its lock.
template <typename T>
class Guarded {
 public:
  Guarded() = default;
  explicit Guarded(T value) : value_(std::move(value)) {}

  T get() const {
    const std::lock_guard lock(mutex_);
    return value_;
  }

  void set(T value) { exchange(std::move(value)); }

  T exchange(T value) {
    const std::lock_guard lock(mutex_);
    return std::exchange(value_, std::move(value));
  }

  // Calls function(value) under the lock and returns its result.
  template <typename Function>
  auto with(Function function) {
    const std::lock_guard lock(mutex_);
    return function(value_);
  }

 private:
  mutable std::mutex mutex_;
  T value_{};
};

}  // namespace qz
