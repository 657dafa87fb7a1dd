#include "libs/trajmap/solver/processing_thread.h"

#include <omp.h>
#include <pthread.h>
#include <sched.h>

#include <algorithm>

#include "libs/trajmap/core/log.h"

namespace SLAM {
namespace {

using namespace std::chrono_literals;

constexpr int kCores[] = {5, 6, 7};
constexpr int kPriority = 70;

constexpr std::size_t kMinBufferedAtStart = 6;
constexpr std::size_t kFramesHeldBack = 4;
constexpr std::size_t kFramesDroppedAtStop = 5;

constexpr auto kStartPoll = 10ms;
constexpr auto kFramePoll = 5ms;
constexpr auto kBacklogPoll = 100ms;

// The thread's OpenMP team inherits its cores and its priority. The team is sized to those cores:
// real-time threads that spin for a sibling without a core would stall the frame.
void makeRealTime() {
  pthread_setname_np(pthread_self(), "slam_solver");
  cpu_set_t cores;
  CPU_ZERO(&cores);
  for (const int core : kCores) CPU_SET(core, &cores);
  if (pthread_setaffinity_np(pthread_self(), sizeof cores, &cores) != 0) {
    SLAM_LOG_WARNING << "mainThread is not bound to its cores";
  }
  omp_set_num_threads(
      std::min({static_cast<int>(std::size(kCores)), omp_get_num_procs(), omp_get_max_threads()}));

  const sched_param scheduling{.sched_priority = kPriority};
  if (pthread_setschedparam(pthread_self(), SCHED_RR, &scheduling) != 0) {
    SLAM_LOG_WARNING << "mainThread runs without real-time priority";
  }
}

}  // namespace

ProcessingThread::ProcessingThread(DataBufferManager& buffers, FrameHandler handler)
    : buffers_(buffers), handler_(std::move(handler)) {
  SLAM_LOG_INFO << "mainThread startThread Start";
  mainThread_ = std::jthread([this](const std::stop_token& stop) { threadLoop(stop); });
  SLAM_LOG_INFO << "mainThread startThread End";
}

ProcessingThread::~ProcessingThread() {
  while (deviceReady() && buffers_.lidarBuffer.size() > kFramesDroppedAtStop) {
    SLAM_LOG_INFO << "remain lidar size to solve:" << buffers_.lidarBuffer.size();
    std::this_thread::sleep_for(kBacklogPoll);
  }
  SLAM_LOG_INFO << "mainThread stopThread Start";
  mainThread_.request_stop();
  mainThread_.join();
  SLAM_LOG_INFO << "mainThread stopThread End";
}

void ProcessingThread::threadLoop(const std::stop_token& stop) {
  makeRealTime();
  SLAM_LOG_INFO << "mainThread wait device initial";
  while (!stop.stop_requested() && !deviceReady()) std::this_thread::sleep_for(kStartPoll);
  SLAM_LOG_INFO << "mainThread device initial done";

  while (!stop.stop_requested()) {
    if (buffers_.lidarBuffer.size() > kFramesHeldBack) {
      handler_(*buffers_.lidarBuffer.pop());
    } else {
      std::this_thread::sleep_for(kFramePoll);
    }
  }
}

// The stop asks too, so that it does not drop a backlog that the thread has yet to notice.
bool ProcessingThread::deviceReady() {
  if (buffers_.lidarBuffer.size() >= kMinBufferedAtStart &&
      buffers_.imuBuffer.size() >= kMinBufferedAtStart) {
    deviceReady_ = true;
  }
  return deviceReady_;
}

}  // namespace SLAM
