#pragma once

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include "libs/trajmap/loop/loop_detector.h"
#include "libs/trajmap/loop/queueing_gate.h"

// Runs a LoopDetector on a thread of its own, so that the odometry never waits for a registration.
// One thread at a time calls it.
class LoopSearch {
 public:
  // Starts the worker. Destruction waits for the queued frames, but writes no result file.
  LoopSearch(std::filesystem::path loopDir, std::filesystem::path keyframeDir);

  // Copies and queues the frame if the gate admits it.
  void processLiDARFrame(const SLAM::LidarCloud& cloud, const SLAM::PoseNode& pose,
                         const SLAM::GNSSNode& gnss, std::uint64_t index);

  // The latest loop, if any was found since the last call.
  std::optional<SLAM::RelaTrans> getNewLoopStatus();

  // Searches the queued frames with all cores, ends the worker and writes the result file.
  bool stopLoopSearch();

 private:
  void run(const std::stop_token& stop);
  // Waits for a frame. Nothing once the queue is empty after a stop.
  std::optional<LoopFrame> getNewLiDARFrame(const std::stop_token& stop);
  std::size_t backlog();
  void reportBacklogUntilEmpty();
  bool outputLoopSearchResult();

  const std::filesystem::path loop_dir_;
  QueueingGate gate_;
  LoopDetector detector_;  // the worker's
  std::atomic<int> num_threads_;

  std::mutex buffer_mutex_;
  std::condition_variable_any frame_queued_;
  std::deque<LoopFrame> in_buffer_;

  std::mutex loop_mutex_;
  std::vector<SLAM::RelaTrans> loop_results_;
  std::size_t reported_loop_count_ = 0;

  std::jthread worker_;
};
