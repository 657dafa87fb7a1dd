#pragma once

#include <atomic>
#include <functional>
#include <thread>

#include "libs/trajmap/solver/data_buffer_manager.h"

namespace SLAM {

// The real-time thread that takes the lidar frames from their buffer. It starts once both sensors
// deliver, and stays four frames behind the lidar so that a frame's IMU samples have arrived.
class ProcessingThread {
 public:
  using FrameHandler = std::function<void(const LidarCloud::Ptr&)>;

  // Starts the thread. The buffers must outlive it.
  ProcessingThread(DataBufferManager& buffers, FrameHandler handler);
  // Lets the thread work its backlog down to five frames, if it can, and ends it.
  ~ProcessingThread();

 private:
  void threadLoop(const std::stop_token& stop);
  bool deviceReady();

  DataBufferManager& buffers_;
  FrameHandler handler_;
  std::atomic<bool> deviceReady_ = false;
  std::jthread mainThread_;
};

}  // namespace SLAM
