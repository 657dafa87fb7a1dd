// A bounded first-in first-out sequence in fixed storage: pushing onto a full ring drops the
// oldest.
#pragma once

#include <array>
#include <cstddef>

namespace qz::inclino {

template <typename T, std::size_t kCapacity>
class Ring {
 public:
  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  void clear() { size_ = head_ = 0; }
  void push_back(const T& value) {
    if (size_ == kCapacity) pop_front();
    items_[(head_ + size_++) % kCapacity] = value;
  }
  void pop_front() {
    if (size_ == 0) return;
    head_ = (head_ + 1) % kCapacity;
    --size_;
  }
  // 0 is the oldest.
  const T& operator[](std::size_t i) const { return items_[(head_ + i) % kCapacity]; }
  const T& back() const { return (*this)[size_ - 1]; }

 private:
  std::array<T, kCapacity> items_{};
  std::size_t head_ = 0, size_ = 0;
};

}  // namespace qz::inclino
