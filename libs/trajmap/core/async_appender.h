#pragma once

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "libs/trajmap/core/log.h"

namespace SLAM {

// Passes records on to its targets, in order, from a thread of its own, so that nobody who logs
// waits for the disk. The queue has no bound; destruction writes what is left in it.
class AsyncAppender : public IAppender {
 public:
  AsyncAppender();

  // The target must outlive this object. Adding it again does nothing.
  void addAppender(IAppender* target);
  void write(const LogRecord& record) override;
  // Returns when every target has written every record queued so far.
  void waitUntilDrained();

 private:
  void workerLoop(const std::stop_token& stop);

  std::mutex targetsMutex_;
  std::vector<IAppender*> targets_;

  std::mutex queueMutex_;
  std::condition_variable_any notEmpty_;
  std::condition_variable drained_;
  std::deque<LogRecord> queue_;  // the front one stays here while it is written

  std::jthread worker_;
};

}  // namespace SLAM
