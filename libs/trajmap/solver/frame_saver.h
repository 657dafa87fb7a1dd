#pragma once

#include <trajmap/point_types.h>

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace SLAM {

// Writes map frames in batches of three or more on a thread of its own, so that the producer never
// waits for the disk. One thread at a time calls it.
class FrameSaver {
 public:
  // Stores a batch; false when that failed.
  using Writer = std::function<bool(const std::vector<ColorCloud::Ptr>& batch)>;

  explicit FrameSaver(Writer writer);

  void save(ColorCloud::Ptr frame);

  // Writes what is left and ends the thread, as destruction does. False if any batch was lost.
  bool finish();

 private:
  void saveFrameThread(const std::stop_token& stop);
  // Waits for a full batch; after a stop, gives whatever is left.
  std::vector<ColorCloud::Ptr> takeBatch(const std::stop_token& stop);

  Writer writer_;
  bool complete_ = true;  // the thread's, until it is joined
  std::mutex mutex_;
  std::condition_variable_any batchReady_;
  std::vector<ColorCloud::Ptr> batch_;
  std::jthread thread_;
};

}  // namespace SLAM
