#include "framework/util/job_queue.h"

#include <algorithm>

#include "framework/util/thread.h"

namespace qz {

JobQueue::JobQueue(std::string thread_name, std::size_t max_droppable_jobs)
    : max_droppable_(max_droppable_jobs),
      thread_(start_thread(std::move(thread_name), [this](std::stop_token stop) { run(stop); })) {}

void JobQueue::post(Job job) {
  const std::lock_guard lock(mutex_);
  entries_.push_back({std::move(job)});
  changed_.notify_all();
}

bool JobQueue::post_droppable(Job job) {
  const std::lock_guard lock(mutex_);
  entries_.push_back({std::move(job), true});
  changed_.notify_all();
  if (droppable_ < max_droppable_) {
    ++droppable_;
    return true;
  }
  entries_.erase(std::ranges::find_if(entries_, &Entry::droppable));
  return false;
}

bool JobQueue::idle() const {
  const std::lock_guard lock(mutex_);
  return entries_.empty() && !running_;
}

void JobQueue::wait_until_idle() const {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [this] { return entries_.empty() && !running_; });
}

void JobQueue::run(const std::stop_token& stop) {
  std::unique_lock lock(mutex_);
  while (changed_.wait(lock, stop, [this] { return !entries_.empty(); })) {
    Entry entry = std::move(entries_.front());
    entries_.pop_front();
    droppable_ -= entry.droppable;
    running_ = true;
    lock.unlock();
    entry.job();
    entry.job = nullptr;
    lock.lock();
    running_ = false;
    changed_.notify_all();
  }
}

}  // namespace qz
