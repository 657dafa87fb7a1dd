/*
 * Passes map frames to a writer thread through one vector under a mutex. The thread swaps the
 * whole vector out and calls the writer without the lock, so save() can go on adding meanwhile.
 */
#include "libs/trajmap/solver/frame_saver.h"

#include <utility>

#include "libs/trajmap/core/log.h"

namespace SLAM {
namespace {

constexpr std::size_t kBatchFrames = 3;

}  // namespace

// thread_ is declared last, so the members its function uses exist before it starts.
FrameSaver::FrameSaver(Writer writer)
    : writer_(std::move(writer)),
      thread_([this](const std::stop_token& stop) { saveFrameThread(stop); }) {}

void FrameSaver::save(ColorCloud::Ptr frame) {
  const std::lock_guard lock(mutex_);
  batch_.push_back(std::move(frame));
  if (batch_.size() >= kBatchFrames) batchReady_.notify_one();
}

bool FrameSaver::finish() {
  thread_.request_stop();
  if (thread_.joinable()) thread_.join();
  // Read after the join, so the last batch's result is in it.
  return complete_;
}

void FrameSaver::saveFrameThread(const std::stop_token& stop) {
  std::uint64_t ordinal = 0;
  for (auto batch = takeBatch(stop); !batch.empty(); batch = takeBatch(stop)) {
    if (!writer_(batch)) {
      complete_ = false;
      SLAM_LOG_ERROR << "Failed to write map frames " << ordinal << " to "
                     << ordinal + batch.size() - 1;
    }
    ordinal += batch.size();
  }
  SLAM_LOG_INFO << "saveFrameThread exit";
}

std::vector<ColorCloud::Ptr> FrameSaver::takeBatch(const std::stop_token& stop) {
  std::unique_lock lock(mutex_);
  // A stop also ends the wait; the empty batch that follows ends the thread's loop.
  batchReady_.wait(lock, stop, [this] { return batch_.size() >= kBatchFrames; });
  return std::exchange(batch_, {});
}

}  // namespace SLAM
