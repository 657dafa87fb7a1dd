#include "services/qz_ux/project/md5_queue.h"

#include "framework/log/log.h"
#include "services/qz_ux/project/project_info.h"

namespace qz::ux {

void Md5Queue::begin_project(std::string name) {
  write_all_waiting();
  const std::lock_guard lock(mutex_);
  project_ = std::move(name);
  open_ = false;
  accepted_ = 0;
  waiting_.clear();
  held_.clear();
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
  if (waiting_.empty()) return false;
  const MD5_INFO_STRUCT file = waiting_.front();
  const std::string project = project_;
  waiting_.pop_front();
  lock.unlock();
  project_info_set_md5_list(project, file);
  return true;
}

void Md5Queue::write_all_waiting() {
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
