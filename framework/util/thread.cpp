#include "framework/util/thread.h"

#include <pthread.h>
#include <sched.h>

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <mutex>

#include "framework/log/log.h"

namespace qz {

Result osal_bind_cores(std::span<const int> cores) {
  cpu_set_t set;
  CPU_ZERO(&set);
  for (const int core : cores) {
    if (core < 0 || core >= CPU_SETSIZE) return kErrFailed;
    CPU_SET(core, &set);
  }
  if (sched_setaffinity(0, sizeof set, &set) == 0) return kOk;
  QZ_LOG_WARN("CPU affinity refused: %s", std::strerror(errno));
  return kErrFailed;
}

void set_thread_name(std::string_view name) {
  constexpr std::size_t kMaxLength = 15;
  pthread_setname_np(pthread_self(), std::string(name.substr(0, kMaxLength)).c_str());
}

void set_thread_priority(int priority) {
  const sched_param parameters{.sched_priority = priority};
  const int error = pthread_setschedparam(pthread_self(), SCHED_RR, &parameters);
  static std::atomic_flag warned;
  if (error != 0 && !warned.test_and_set()) {
    QZ_LOG_WARN("real-time priorities refused: %s", std::strerror(error));
  }
}

std::jthread start_thread(std::string name, std::function<void(std::stop_token)> body) {
  return std::jthread([name = std::move(name), body = std::move(body)](std::stop_token stop) {
    set_thread_name(name);
    body(std::move(stop));
  });
}

bool start_detached_thread(std::string name, std::function<void()> body) {
  try {
    start_thread(name, [body = std::move(body)](const std::stop_token&) { body(); }).detach();
    return true;
  } catch (const std::system_error& error) {
    QZ_LOG_ERROR("cannot start thread %s: %s", name.c_str(), error.what());
    return false;
  }
}

bool sleep_unless_stopped(const std::stop_token& stop, std::chrono::nanoseconds duration) {
  std::mutex mutex;
  std::condition_variable stopped;
  const std::stop_callback wake(stop, [&] {
    const std::lock_guard lock(mutex);
    stopped.notify_one();
  });
  std::unique_lock lock(mutex);
  return !stopped.wait_for(lock, duration, [&] { return stop.stop_requested(); });
}

bool poll_until(const std::function<bool()>& done, std::chrono::nanoseconds limit) {
  constexpr auto kPollPeriod = std::chrono::milliseconds(20);
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(kPollPeriod);
  }
  return true;
}

}  // namespace qz
