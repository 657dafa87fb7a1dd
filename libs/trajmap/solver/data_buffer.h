#pragma once

#include <deque>
#include <mutex>
#include <optional>

namespace SLAM {

// A first-in first-out buffer between threads that holds fewer than `maxSize` elements. A push
// never waits for room: the oldest element gives way.
template <typename T>
class DataBuffer {
 public:
  explicit DataBuffer(std::size_t maxSize) : maxSize_(maxSize) {}

  // Returns the element that was lost, if any.
  [[nodiscard]] std::optional<T> push(T element) {
    const std::lock_guard lock(mutex_);
    elements_.push_back(std::move(element));
    return elements_.size() < maxSize_ ? std::nullopt : takeOldest();
  }

  std::optional<T> pop() {
    const std::lock_guard lock(mutex_);
    return takeOldest();
  }

  std::size_t size() const {
    const std::lock_guard lock(mutex_);
    return elements_.size();
  }

 private:
  std::optional<T> takeOldest() {
    if (elements_.empty()) return std::nullopt;
    std::optional<T> oldest = std::move(elements_.front());
    elements_.pop_front();
    return oldest;
  }

  const std::size_t maxSize_;
  mutable std::mutex mutex_;
  std::deque<T> elements_;
};

}  // namespace SLAM
