/*
 * Takes one project at a time from its creation to its closing figures. After open() the main
 * thread puts poses from the pipe and the work time into current_, while the monitor's thread
 * leaves the folder size in measured_size_ for save_progress() to write. close() and
 * close_on_exit() may come from different threads; closing_ and open_ let the first of them close
 * the project and turn the other away.
 */
#include "services/qz_ux/project/project_recorder.h"

#include <cinttypes>

#include "framework/log/log.h"
#include "services/qz_ux/project/project_folder.h"

namespace qz::ux {

Result ProjectRecorder::ux_slam_out_fifo_init() {
  QZ_LOG_INFO("ux slam out fifo path: %s", kSlamOutPipe);
  // Non-blocking mode lets newest_pose() read until the pipe is empty without waiting there for
  // the next record.
  if (ipc_init(pose_pipe_, kSlamOutPipe, PipeMode::kNonBlocking) == kOk) return kOk;
  QZ_LOG_ERROR("ux slam out fifo init failed!");
  return kErrFailed;
}

void ProjectRecorder::count_projects() { project_count_ = project_total_num_get(); }

Result ProjectRecorder::open(const project_info& info, std::int64_t start_time) {
  // Before the folder is made: a removed project of the same name may still have digests waiting.
  md5_queue_.begin_project(info.name);
  // Once begin_project() has run, each failure has to withdraw the project from the queue again
  // before returning.
  if (const Result result = project_info_init(info); result != kOk) {
    QZ_LOG_ERROR("project info init failed!");
    md5_queue_.withdraw_project();
    return result;
  }
  const std::filesystem::path folder = project_path(info.name);
  if (control_points_.slam_ctrl_point_start(folder) != kOk) {
    QZ_LOG_ERROR("slam ctrl point start failed!");
    md5_queue_.withdraw_project();
    return kErrFailed;
  }
  dvn_file_.ux_dvn_start(folder, start_time, info.device);

  // What the previous project left behind must not count for this one.
  newest_pose();
  measured_size_.set(std::nullopt);
  current_.set({.name = info.name, .scene = info.scene, .color = info.color});
  // open_ is set last, after current_, so whoever sees it true under the lock reads the values of
  // this project.
  const std::lock_guard lock(closing_);
  open_ = true;
  return kOk;
}

// Empties the pipe and keeps the last whole record: of three waiting poses the third is returned
// and two are dropped. A failed or short read ends the loop; with no whole record the result is
// empty.
std::optional<laserSlamUxOutData> ProjectRecorder::newest_pose() {
  std::optional<laserSlamUxOutData> pose;
  std::array<std::uint8_t, sizeof(laserSlamUxOutData)> bytes;
  std::size_t count = 0;
  while (ipc_read(pose_pipe_, bytes, count) == kOk && count == bytes.size()) {
    pose = record_from<laserSlamUxOutData>(bytes);
  }
  return pose;
}

void ProjectRecorder::ux_refresh_slam_out_param_from_fifo() {
  const auto pose = newest_pose();
  if (!pose) return;
  QZ_LOG_DEBUG("speed=%f, mil=%f, x=%f, y=%f, z=%f, roll=%f, pitch=%f, heading=%f", pose->speed,
               pose->mileage, pose->x, pose->y, pose->z, pose->roll, pose->pitch, pose->yaw);
  current_.with([&](project_basic_info& project) { project.pose = *pose; });
}

void ProjectRecorder::set_work_time(std::uint32_t seconds) {
  current_.with([&](project_basic_info& project) { project.work_time_s = seconds; });
}

void ProjectRecorder::save_progress() {
  // Taking the size out means that each measurement is written at most once, and calls between two
  // measurements return here.
  const auto size = measured_size_.exchange(std::nullopt);
  if (!size) return;
  const std::lock_guard lock(closing_);
  // Tested under the lock, because the ending thread may have closed the project since the
  // measurement.
  if (!open_) return;
  const project_basic_info project = current_.get();
  project_info_update(project.name, project.work_time_s, *size, project.pose.mileage);
}

void ProjectRecorder::prepare_for_stop() {
  control_points_.slam_ctrl_point_stop();
  md5_queue_.open();
}

// The lock is held until the logs are packed. A close_on_exit() that arrives meanwhile waits,
// finds open_ false and only writes the digests.
void ProjectRecorder::close(std::uint32_t duration_s) {
  const std::lock_guard lock(closing_);
  if (!open_) return;  // the service is ending, and has closed it
  open_ = false;
  const project_basic_info project = current_.get();
  QZ_LOG_INFO("g_curProjectBasicInfo.workTime=%u, g_curProjectBasicInfo.mil=%06f",
              project.work_time_s, project.pose.mileage);
  settings_.add_project(duration_s, project.pose.mileage);
  project_info_set_on_close(project.name, project.work_time_s, project.pose.mileage, archiver_);
  ++project_count_;
}

void ProjectRecorder::close_on_exit() {
  const std::lock_guard lock(closing_);
  if (!open_) {
    md5_queue_.write_all_on_exit();
    return;
  }
  open_ = false;
  const project_basic_info project = current_.get();
  QZ_LOG_INFO("#action-project# project closed as the service ends: %s", project.name.c_str());
  control_points_.slam_ctrl_point_stop();
  // The digests come before the packing of the logs, the slowest of these steps.
  md5_queue_.write_all_on_exit();
  project_info_set_on_close(project.name, project.work_time_s, project.pose.mileage, archiver_);
}

void ProjectRecorder::monitor_tick(bool capturing, std::chrono::milliseconds now) {
  constexpr std::chrono::seconds kMeasurementPeriod{30};
  if (capturing && now - last_measurement_ < kMeasurementPeriod) return;
  // Idle ticks move the mark along too, so the first measurement comes a full period after capture
  // begins: with the last idle tick at 100 s, a tick at 129 s returns and one at 130 s measures.
  last_measurement_ = now;
  if (!capturing) return;
  const std::uint64_t size = project_file_size(current_.get().name);
  QZ_LOG_INFO("g_projectFileSize = %" PRIu64, size);
  measured_size_.set(size);
}

}  // namespace qz::ux
