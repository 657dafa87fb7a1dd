#include "services/qz_slam/stream/live_stream.h"

#include "framework/log/log.h"
#include "framework/util/thread.h"
#include "services/qz_slam/stream/packets.h"

namespace qz::laser {
namespace {

constexpr std::uint16_t kPort = 8997;
constexpr std::size_t kMaxWaitingPoints = 600'000;
constexpr int kPosePacketsPerLogLine = 5;
constexpr int kPointPacketsPerLogLine = 200;

}  // namespace

LiveStream::LiveStream(ipc_channel pose_pipe)
    : pose_pipe_(std::move(pose_pipe)),
      client_({.name = "laser slam udp", .port = kPort}),
      pose_sender_("laser_pos_send"),
      point_sender_(start_thread("laser_las_send",
                                 std::bind_front(&LiveStream::laser_slam_las_send_thread, this))) {}

void LiveStream::switch_to(Source source) {
  const std::lock_guard lock(mutex_);
  source_ = source;
  points_.clear();
  pose_sequence_ = point_sequence_ = 0;
}

void LiveStream::add_pose(const laserSlamPosData& pose) {
  const std::lock_guard lock(mutex_);
  if (source_ == Source::kNone) return;
  pose_sender_.post([this, pose, sequence = pose_sequence_++] { send_pose(pose, sequence); });
}

void LiveStream::add_points(std::span<const laserSlamLasData> points) {
  const std::lock_guard lock(mutex_);
  if (source_ == Source::kNone) return;
  points_.insert(points_.end(), points.begin(), points.end());
  if (points_.size() > kMaxWaitingPoints) {
    points_.erase(points_.begin(), points_.end() - kMaxWaitingPoints);
    QZ_LOG_WARN("laser slam las buffer overflow");
  }
  points_added_.notify_one();
}

std::size_t LiveStream::waiting_points() const {
  const std::lock_guard lock(mutex_);
  return points_.size();
}

void LiveStream::send_pose(const laserSlamPosData& pose, std::uint16_t sequence) {
  ipc_write(pose_pipe_, record_bytes(ux_record(pose)));
  if (client_.send(laserSlamPosPacket(pose, sequence)) &&
      ++poses_sent_ % kPosePacketsPerLogLine == 0) {
    QZ_LOG_INFO("[SAMPLE]实时轨迹正常发送中");
  }
}

void LiveStream::laser_slam_las_send_thread(const std::stop_token& stop) {
  std::array<laserSlamLasData, kPointsPerPacket> points;
  std::uint64_t packets_sent = 0;
  std::unique_lock lock(mutex_);
  while (points_added_.wait(lock, stop, [&] { return points_.size() >= points.size(); })) {
    std::copy_n(points_.begin(), points.size(), points.begin());
    points_.erase(points_.begin(), points_.begin() + points.size());
    const std::uint16_t sequence = point_sequence_++;
    const bool live = source_ == Source::kProject;
    lock.unlock();
    if (client_.has_client() && client_.send(laserSlamLasPacket(points, sequence)) &&
        ++packets_sent % kPointPacketsPerLogLine == 0) {
      QZ_LOG_INFO(live ? "[SAMPLE]实时点云正常发送中" : "[SAMPLE]快速点云正常发送中");
    }
    lock.lock();
  }
}

}  // namespace qz::laser
