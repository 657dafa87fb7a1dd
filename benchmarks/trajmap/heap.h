#pragma once

#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

namespace bench {

// What the heap holds, mapped blocks included; unlike the resident size it drops when what a
// step made is freed.
inline double heapMegabytes() {
  const struct mallinfo2 info = mallinfo2();
  return static_cast<double>(info.uordblks + info.hblkhd) / (1 << 20);
}

// The most the heap held above its size at construction while this object lived, sampled every
// millisecond on a thread of its own. An allocation freed within a millisecond can be missed.
class PeakHeap {
 public:
  PeakHeap() : start_(heapMegabytes()), peak_(start_), sampler_([this] { sample(); }) {}
  ~PeakHeap() { stop(); }
  PeakHeap(const PeakHeap&) = delete;
  PeakHeap& operator=(const PeakHeap&) = delete;

  // Stops sampling and gives the peak above the start, in MB.
  double stop() {
    if (sampler_.joinable()) {
      running_ = false;
      sampler_.join();
      peak_ = std::max(peak_, heapMegabytes());
    }
    return peak_ - start_;
  }

 private:
  void sample() {
    while (running_) {
      peak_ = std::max(peak_, heapMegabytes());
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }

  double start_;
  double peak_;  // written by the sampler until it is joined
  std::atomic<bool> running_{true};
  std::thread sampler_;
};

}  // namespace bench
