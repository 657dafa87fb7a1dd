#include "services/qz_slam/stream/cloud_preview.h"

#include "framework/log/log.h"
#include "framework/util/thread.h"
#include "libs/las/reader.h"
#include "services/qz_slam/stream/packets.h"

namespace qz::laser {
namespace {

using namespace std::chrono_literals;
using enum CloudPreviewStatus;

constexpr std::size_t kPointsPerBatch = 8000;
constexpr auto kBatchPeriod = 100ms;
constexpr auto kDrainTime = 2s;
constexpr auto kClientWait = 500ms;
constexpr int kClientWaits = 7;
constexpr std::size_t kLoggedPoints = 1000;

// The map's colours are stored unscaled, from 0 to 255.
laserSlamLasData record_of(const las::Point& point) {
  const auto low = [](std::uint16_t value) { return static_cast<std::uint8_t>(value); };
  const auto [x, y, z] = point.position;
  const auto [red, green, blue] = point.rgb;
  return {point.time, x, y, z, point.intensity, low(red), low(green), low(blue)};
}

// Up to `count` points; `first` is the number of those read before.
std::vector<laserSlamLasData> read_batch(las::Reader& reader, std::size_t first,
                                         std::size_t count) {
  std::vector<laserSlamLasData> batch;
  while (batch.size() < count) {
    const std::optional<las::Point> point = reader.read();
    if (!point) break;
    const laserSlamLasData& p = batch.emplace_back(record_of(*point));
    const std::size_t number = first + batch.size();
    if (number > kLoggedPoints || number % kPointsPerPacket != 0) continue;
    QZ_LOG_INFO("las_data[%zu]: %lf, %lf, %lf, %hu, %lf, %u, %u, %u", number, p.x, p.y, p.z,
                p.intensity, p.time, p.red, p.green, p.blue);
  }
  return batch;
}

}  // namespace

bool CloudPreview::laser_slam_check_cloud_preview(const std::string& path,
                                                  CloudPreviewAction action) {
  const std::lock_guard lock(mutex_);
  if (action != CloudPreviewAction::kStart && action != CloudPreviewAction::kAbort) {
    status_ = kFailed;
    QZ_LOG_ERROR("[SLAM]invalid action for check_cloud preview: %d", static_cast<int>(action));
    return false;
  }
  const bool running = status_ == kRunning;
  if (running) {
    QZ_LOG_INFO("[SLAM]abort check_cloud preview (action = %d)", static_cast<int>(action));
  }
  thread_ = {};
  if (action == CloudPreviewAction::kStart) return start(path);
  if (running) {
    QZ_LOG_INFO("[SLAM]check_cloud preview abort success");
  } else {
    status_ = kNone;
    QZ_LOG_ERROR("[SLAM]check_cloud preview is not running, no need to abort");
  }
  return true;
}

bool CloudPreview::start(const std::string& path) {
  if (project_running_) {
    status_ = kFailed;
    QZ_LOG_ERROR("[SLAM]slam project is running, skip check_cloud preview");
    return false;
  }
  status_ = kRunning;
  thread_ = start_thread("laser_preview", [this, path](std::stop_token stop) {
    laser_slam_check_cloud_preview_thread(path, stop);
  });
  return true;
}

void CloudPreview::begin_project() {
  const std::lock_guard lock(mutex_);
  thread_ = {};
  project_running_ = true;
  stream_.switch_to(LiveStream::Source::kProject);
}

void CloudPreview::end_project() {
  const std::lock_guard lock(mutex_);
  if (std::exchange(project_running_, false)) stream_.switch_to(LiveStream::Source::kNone);
}

CloudPreviewStatus CloudPreview::take_status() {
  CloudPreviewStatus status = status_;
  while (status != kRunning && !status_.compare_exchange_weak(status, kNone)) {
  }
  return status;
}

void CloudPreview::laser_slam_check_cloud_preview_thread(const std::string& path,
                                                         const std::stop_token& stop) {
  QZ_LOG_INFO("[SLAM]check_cloud preview for file path: %s", path.c_str());
  std::optional<las::Reader> reader = las::Reader::open(path);
  if (!reader) {
    status_ = kFailed;
    QZ_LOG_ERROR("[LAS]failed to open check_cloud file: %s", path.c_str());
    return;
  }
  const std::size_t in_file = reader->header().point_count;
  const std::size_t count = in_file - in_file % kPointsPerPacket;
  QZ_LOG_INFO("[SLAM]the check_cloud file has %zu points, send %zu points", in_file, count);
  stream_.switch_to(LiveStream::Source::kPreview);
  QZ_LOG_INFO("start reading point cloud data");
  for (std::size_t sent = 0; sent < count && wait_for_client(stop);) {
    const auto batch = read_batch(*reader, sent, std::min(kPointsPerBatch, count - sent));
    send(batch);
    sent += batch.size();
    if (batch.empty() || !sleep_unless_stopped(stop, kBatchPeriod)) break;
  }
  QZ_LOG_INFO("[SLAM]check_cloud data parsing and storage completed");
  sleep_unless_stopped(stop, kDrainTime);
  stream_.switch_to(LiveStream::Source::kNone);
  status_ = kFinished;
}

bool CloudPreview::wait_for_client(const std::stop_token& stop) const {
  for (int waits = 0; !stream_.has_client(); ++waits) {
    if (waits == kClientWaits) {
      QZ_LOG_WARN("[SLAM]quorvel disconnected, try to abort check_cloud preview");
      return false;
    }
    if (!sleep_unless_stopped(stop, kClientWait)) return false;
  }
  return true;
}

void CloudPreview::send(std::span<const laserSlamLasData> points) {
  QZ_LOG_INFO("size of laser_slam_las_buffer(before): %zu", stream_.waiting_points());
  stream_.add_points(points);
  QZ_LOG_INFO("size of laser_slam_las_buffer(after): %zu", stream_.waiting_points());
}

}  // namespace qz::laser
