#pragma once

#include <atomic>
#include <mutex>
#include <string>
#include <thread>

#include "messages/project.h"
#include "messages/status.h"
#include "services/qz_slam/stream/live_stream.h"

namespace qz::laser {

// Plays a finished project's reduced map into the live stream, on a thread of its own. It and a
// project take turns at the stream, so the project goes through here too. Thread-safe.
class CloudPreview {
 public:
  explicit CloudPreview(LiveStream& stream) : stream_(stream) {}

  // A start ends the preview that is running, and is refused during a project.
  bool laser_slam_check_cloud_preview(const std::string& path, CloudPreviewAction action);

  // Ends the preview that is running.
  void begin_project();
  void end_project();

  // The end of a preview is reported once.
  CloudPreviewStatus take_status();

 private:
  bool start(const std::string& path);
  void laser_slam_check_cloud_preview_thread(const std::string& path, const std::stop_token& stop);
  bool wait_for_client(const std::stop_token& stop) const;
  void send(std::span<const laserSlamLasData> points);

  LiveStream& stream_;
  std::mutex mutex_;
  bool project_running_ = false;
  std::atomic<CloudPreviewStatus> status_ = CloudPreviewStatus::kNone;
  std::jthread thread_;
};

}  // namespace qz::laser
