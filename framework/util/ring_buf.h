#pragma once

// Bounded queues that never allocate after their construction. Any thread may
// call any member; get() followed by remove() assumes that there is one consumer.

#include <mutex>
#include <optional>
#include <vector>

#include "framework/util/bytes.h"
#include "framework/util/result.h"

namespace qz {

class ring_buf {
 public:
  // The size is rounded up to a power of two, and the ring holds one byte less than that.
  explicit ring_buf(std::size_t size);

  // All bytes or none: kErrFailed (logged) when they do not fit.
  Result add(ByteView bytes);

  // Copies the oldest bytes, as many as there are and fit, and returns their number.
  std::size_t get(std::span<std::uint8_t> out) const;

  // Drops up to that many of the oldest bytes.
  void remove(std::size_t count);

  // get() and remove() in one step.
  std::size_t take(std::span<std::uint8_t> out);

  void clean();
  std::size_t len() const;
  std::size_t room() const;

 private:
  std::size_t copy_out(std::span<std::uint8_t> out) const;
  void drop(std::size_t count);

  mutable std::mutex mutex_;
  Bytes storage_;
  std::size_t first_ = 0;
  std::size_t length_ = 0;
};

template <typename Cell>
class ring_buf_cell {
 public:
  explicit ring_buf_cell(std::size_t cells) : cells_(cells) {}

  // kErrFailed when the ring is full.
  Result add(const Cell& cell) {
    const std::lock_guard lock(mutex_);
    if (count_ == cells_.size()) return kErrFailed;
    cells_[(first_ + count_++) % cells_.size()] = cell;
    return kOk;
  }

  // For a stream in which the newest cells matter most.
  void add_dropping_oldest(const Cell& cell) {
    const std::lock_guard lock(mutex_);
    cells_[(first_ + count_) % cells_.size()] = cell;
    if (count_ < cells_.size()) {
      ++count_;
    } else {
      first_ = (first_ + 1) % cells_.size();
    }
  }

  // The oldest cell, which stays in the ring.
  std::optional<Cell> get() const {
    const std::lock_guard lock(mutex_);
    return count_ == 0 ? std::nullopt : std::optional(cells_[first_]);
  }

  // Drops up to that many of the oldest cells.
  void remove(std::size_t count = 1) {
    const std::lock_guard lock(mutex_);
    count = std::min(count, count_);
    first_ = (first_ + count) % cells_.size();
    count_ -= count;
  }

  void clean() { remove(cells_.size()); }
  bool full() const { return num() == cells_.size(); }
  std::size_t num() const {
    const std::lock_guard lock(mutex_);
    return count_;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<Cell> cells_;
  std::size_t first_ = 0;
  std::size_t count_ = 0;
};

}  // namespace qz
