#include "services/qz_ux/project/md5_queue.h"

#include "framework/log/log.h"
#include "services/qz_ux/project/project_folder.h"
#include "services/qz_ux/project/project_info.h"

namespace qz::ux {

Md5Write write_to_project_info(std::string_view project, const MD5_INFO_STRUCT& file) {
  if (project_info_set_md5_list(project, file) == kOk) return Md5Write::kWritten;
  return project_info_lacks_room(project) ? Md5Write::kNoRoom : Md5Write::kFailed;
}

void Md5Queue::begin_project(std::string name) {
  write_all_waiting();
  const std::lock_guard writing(writing_);
  const std::lock_guard lock(mutex_);
  project_ = std::move(name);
  open_ = false;
  accepted_ = 0;
  waiting_.clear();
  held_.clear();
  retry_at_ = {};
}

void Md5Queue::open() {
  const std::lock_guard lock(mutex_);
  open_ = true;
}

void Md5Queue::ux_md5_info_input(const MD5_INFO_STRUCT& file) {
  QZ_LOG_INFO("input md5 info:%s", std::string(text_of(file.path)).c_str());
  const std::lock_guard lock(mutex_);
  if (!open_) {
    QZ_LOG_ERROR("invalid md5 write request");
    if (!project_.empty() && held_.size() < kMaxRecordsPerProject) held_.push_back(file);
  } else if (accepted_ == kMaxRecordsPerProject) {
    QZ_LOG_ERROR("the number of md5_info has exceeded the limit");
  } else {
    ++accepted_;
    waiting_.push_back(file);
  }
}

bool Md5Queue::ux_md5_info_write_monitor() {
  const std::lock_guard writing(writing_);
  std::unique_lock lock(mutex_);
  if (waiting_.empty() || std::chrono::steady_clock::now() < retry_at_) return false;
  const MD5_INFO_STRUCT file = waiting_.front();
  const std::string project = project_;
  lock.unlock();
  // A full card takes the record once room is made; a removed project or an unreadable file never
  // will, and would hold back the records behind it.
  const Md5Write outcome = write_(project, file);
  const bool retry = outcome == Md5Write::kNoRoom;
  if (outcome == Md5Write::kFailed) {
    QZ_LOG_ERROR("md5 info of %s not written to %s, dropped",
                 std::string(text_of(file.path)).c_str(), project.c_str());
  }
  lock.lock();
  if (!retry) {
    waiting_.pop_front();
  } else {
    retry_at_ = std::chrono::steady_clock::now() + kRetryPause;
  }
  return !retry;
}

void Md5Queue::write_all_waiting() {
  {
    const std::lock_guard lock(mutex_);
    retry_at_ = {};
  }
  while (ux_md5_info_write_monitor()) {
  }
}

void Md5Queue::write_all_on_exit() {
  {
    const std::lock_guard lock(mutex_);
    if (!held_.empty()) QZ_LOG_INFO("md5 info held by the running project: %zu", held_.size());
    for (; !held_.empty() && accepted_ < kMaxRecordsPerProject; ++accepted_) {
      waiting_.push_back(held_.front());
      held_.pop_front();
    }
    held_.clear();
  }
  write_all_waiting();
}

}  // namespace qz::ux
