/*
 * Passes frames from the calling thread through a queue to a single worker, which feeds them to
 * the detector in order and collects the loops. The queue and the results have a mutex each, and
 * neither is held during a registration. stopLoopSearch() lets the worker empty the queue, joins
 * it and only then thins out and writes the results.
 */
#include "libs/trajmap/loop/loop_search.h"

#include <omp.h>

#include <chrono>

#include "libs/trajmap/core/log.h"
#include "libs/trajmap/loop/loop_clustering.h"
#include "libs/trajmap/loop/loop_result_file.h"

namespace {

using namespace std::chrono_literals;

constexpr int kThreadsWhileTracking = 2;
constexpr auto kBacklogReportPeriod = 100ms;
constexpr auto kBacklogReportLimit = 20s;

}  // namespace

// The worker uses the other members as soon as it starts, so worker_ must stay the last one
// declared: it is then built last and, on destruction, joined before the others go.
LoopSearch::LoopSearch(std::filesystem::path loopDir, std::filesystem::path keyframeDir)
    : loop_dir_(std::move(loopDir)),
      detector_(std::move(keyframeDir)),
      num_threads_(kThreadsWhileTracking),
      worker_([this](const std::stop_token& stop) { run(stop); }) {}

void LoopSearch::processLiDARFrame(const SLAM::LidarCloud& cloud, const SLAM::PoseNode& pose,
                                   const SLAM::GNSSNode& gnss, std::uint64_t index) {
  if (!gate_.admits(pose.pose)) return;
  LoopFrame frame{cloud, pose, gnss, index};
  const std::lock_guard lock(buffer_mutex_);
  in_buffer_.push_back(std::move(frame));
  frame_queued_.notify_one();
}

std::optional<SLAM::RelaTrans> LoopSearch::getNewLoopStatus() {
  const std::unique_lock lock(loop_mutex_, std::try_to_lock);
  // While the worker holds the lock this returns nothing instead of waiting. The count stays as it
  // was, so a later call still reports the loop.
  if (!lock || loop_results_.size() == reported_loop_count_) return std::nullopt;
  reported_loop_count_ = loop_results_.size();
  return loop_results_.back();
}

bool LoopSearch::stopLoopSearch() {
  num_threads_ = omp_get_max_threads();
  SLAM_LOG_INFO << "LoopSearch::stopLoopSearch pcl_in_buffer_ start= " << backlog();
  reportBacklogUntilEmpty();
  SLAM_LOG_INFO << "LoopSearch::stopLoopSearch pcl_in_buffer_ exit = " << backlog();
  worker_.request_stop();
  if (worker_.joinable()) worker_.join();
  return outputLoopSearchResult();
}

void LoopSearch::run(const std::stop_token& stop) {
  while (const std::optional<LoopFrame> frame = getNewLiDARFrame(stop)) {
    if (const auto loop = detector_.addFrame(*frame, num_threads_)) {
      const std::lock_guard lock(loop_mutex_);
      loop_results_.push_back(*loop);
    }
  }
}

std::optional<LoopFrame> LoopSearch::getNewLiDARFrame(const std::stop_token& stop) {
  std::unique_lock lock(buffer_mutex_);
  // After a stop the wait still returns true as long as frames are queued, so none of them is
  // lost.
  if (!frame_queued_.wait(lock, stop, [this] { return !in_buffer_.empty(); })) return std::nullopt;
  LoopFrame frame = std::move(in_buffer_.front());
  in_buffer_.pop_front();
  return frame;
}

std::size_t LoopSearch::backlog() {
  const std::lock_guard lock(buffer_mutex_);
  return in_buffer_.size();
}

// The limit ends only the reports: after about 20 s stopLoopSearch() goes on to the join, which
// waits for the rest of the queue however long it takes.
void LoopSearch::reportBacklogUntilEmpty() {
  for (auto waited = 0ms; backlog() > 0 && waited <= kBacklogReportLimit;) {
    std::this_thread::sleep_for(kBacklogReportPeriod);
    waited += kBacklogReportPeriod;
    SLAM_LOG_INFO << ">>>> buffer size: " << backlog()
                  << "  wait time: " << std::chrono::duration<double>(waited).count();
  }
}

bool LoopSearch::outputLoopSearchResult() {
  const std::lock_guard lock(loop_mutex_);
  nonMaximalSuppressionSort(loop_results_);
  return SLAM::LoopResultFile::write(loop_dir_ / SLAM::LoopResultFile::kName, loop_results_);
}
