#include "libs/trajmap/core/async_appender.h"

#include <algorithm>

namespace SLAM {

AsyncAppender::AsyncAppender()
    : worker_([this](const std::stop_token& stop) { workerLoop(stop); }) {}

void AsyncAppender::addAppender(IAppender* target) {
  const std::lock_guard lock(targetsMutex_);
  if (std::ranges::count(targets_, target) == 0) targets_.push_back(target);
}

void AsyncAppender::write(const LogRecord& record) {
  {
    const std::lock_guard lock(queueMutex_);
    queue_.push_back(record);
  }
  notEmpty_.notify_one();
}

void AsyncAppender::waitUntilDrained() {
  std::unique_lock lock(queueMutex_);
  drained_.wait(lock, [this] { return queue_.empty(); });
}

void AsyncAppender::workerLoop(const std::stop_token& stop) {
  std::unique_lock lock(queueMutex_);
  while (notEmpty_.wait(lock, stop, [this] { return !queue_.empty(); })) {
    const LogRecord record = std::move(queue_.front());
    lock.unlock();
    {
      const std::lock_guard targetsLock(targetsMutex_);
      for (IAppender* target : targets_) target->write(record);
    }
    lock.lock();
    queue_.pop_front();
    if (queue_.empty()) drained_.notify_all();
  }
}

}  // namespace SLAM
