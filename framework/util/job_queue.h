#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace qz {

// A thread that runs jobs in the order in which they were posted, so that a slow card never holds
// up whoever posts them. Any thread may post. The destructor runs what is still queued, so declare
// the queue after the members that its jobs use.
class JobQueue {
 public:
  using Job = std::function<void()>;

  explicit JobQueue(std::string thread_name, std::size_t max_droppable_jobs = SIZE_MAX);

  void post(Job job);

  // Of these jobs only the newest `max_droppable_jobs` wait. False when that cost an older one.
  bool post_droppable(Job job);

  // Whether nothing is queued or running.
  bool idle() const;
  void wait_until_idle() const;

 private:
  struct Entry {
    Job job;
    bool droppable = false;
  };

  void run(const std::stop_token& stop);

  const std::size_t max_droppable_;
  mutable std::mutex mutex_;
  mutable std::condition_variable_any changed_;
  std::deque<Entry> entries_;
  std::size_t droppable_ = 0;
  bool running_ = false;
  std::jthread thread_;
};

}  // namespace qz
