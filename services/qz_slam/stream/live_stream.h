#pragma once

#include <condition_variable>
#include <deque>
#include <mutex>
#include <span>

#include "framework/util/job_queue.h"
#include "framework/util/pipe.h"
#include "framework/util/single_client_udp.h"
#include "services/qz_slam/stream/records.h"

namespace qz::laser {

// Sends poses and points to the app's UDP client, and the poses also to the user-experience
// service, from threads of its own. Without a client they are dropped. Thread-safe.
class LiveStream {
 public:
  enum class Source { kNone, kProject, kPreview };

  explicit LiveStream(ipc_channel pose_pipe);

  // Drops the waiting points and restarts the sequence numbers. Nothing is taken from kNone.
  void switch_to(Source source);

  void add_pose(const laserSlamPosData& pose);
  // At most 600,000 points wait; the oldest make room.
  void add_points(std::span<const laserSlamLasData> points);
  std::size_t waiting_points() const;

  bool has_client() const { return client_.has_client(); }
  // Every 100 ms.
  void step_client_timeout() { client_.step_timeout(); }

 private:
  void send_pose(const laserSlamPosData& pose, std::uint16_t sequence);
  void laser_slam_las_send_thread(const std::stop_token& stop);

  const ipc_channel pose_pipe_;
  SingleClientUdp client_;

  mutable std::mutex mutex_;
  std::condition_variable_any points_added_;
  Source source_ = Source::kNone;
  std::deque<laserSlamLasData> points_;
  std::uint16_t pose_sequence_ = 0;
  std::uint16_t point_sequence_ = 0;

  std::uint64_t poses_sent_ = 0;
  JobQueue pose_sender_;
  std::jthread point_sender_;
};

}  // namespace qz::laser
