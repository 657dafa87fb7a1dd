#pragma once

#include <cstddef>

namespace SLAM {

// Picks about `wanted` of `total` items, evenly spread, as they go by.
class EvenThinner {
 public:
  EvenThinner(std::size_t total, std::size_t wanted)
      : stride_(static_cast<double>(total) / static_cast<double>(wanted)) {}

  bool keepsNext() {
    const bool keep = passed_ >= stride_;
    if (keep) passed_ -= stride_;
    ++passed_;
    return keep;
  }

 private:
  double stride_;
  double passed_ = 0;
};

}  // namespace SLAM
