#include "services/qz_ux/project/md5_queue.h"

#include <algorithm>

#include "framework/log/log.h"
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
  const auto same = [&](std::string_view other) { return is_same_project(other, name); };
  const std::size_t dropped =
      std::erase_if(waiting_, [&](const Waiting& record) { return same(record.project); });
  if (dropped > 0) {
    QZ_LOG_ERROR("md5 info of a removed project %s dropped: %zu", name.c_str(), dropped);
  }
  std::erase_if(projects_, [&](const Project& project) { return same(project.name); });
  for (Project& project : projects_) {
    project.stopped = true;
    project.held.clear();
  }
  projects_.push_back({.name = std::move(name)});
  if (projects_.size() > kKeptProjects) projects_.pop_front();
}

void Md5Queue::withdraw_project() {
  const std::lock_guard lock(mutex_);
  if (!projects_.empty() && !projects_.back().stopped) projects_.pop_back();
}

void Md5Queue::open() {
  const std::lock_guard lock(mutex_);
  if (!projects_.empty()) projects_.back().stopped = true;
}

// A file named after its project's start is in one folder only. One that every project names
// alike (a camera's container) is closed and reported before the same service makes the next
// project's: while a project runs, the record is the oldest one's that has not had it; once it
// has stopped, its own.
Md5Queue::Project* Md5Queue::owner_of(std::string_view path) {
  std::vector<Project*> holding;
  for (Project& project : projects_) {
    if (holds_(project.name, path)) holding.push_back(&project);
  }
  if (holding.empty()) return nullptr;
  if (!projects_.back().stopped) {
    for (Project* project : holding) {
      if (std::ranges::find(project->reported, path) == project->reported.end()) return project;
    }
  }
  return holding.back();
}

// The latest report of a file describes it.
void Md5Queue::hold(Project& project, const MD5_INFO_STRUCT& file) {
  const auto same_file = [&](const MD5_INFO_STRUCT& held) {
    return text_of(held.path) == text_of(file.path);
  };
  if (const auto found = std::ranges::find_if(project.held, same_file);
      found != project.held.end()) {
    *found = file;
  } else if (project.held.size() < kMaxRecordsPerProject) {
    project.held.push_back(file);
  }
}

void Md5Queue::ux_md5_info_input(const MD5_INFO_STRUCT& file) {
  const std::string path(text_of(file.path));
  QZ_LOG_INFO("input md5 info:%s", path.c_str());
  const std::lock_guard lock(mutex_);
  Project* const owner = owner_of(path);
  if (owner == nullptr) {
    QZ_LOG_ERROR("md5 info of %s is in no project's folder, dropped", path.c_str());
    return;
  }
  const bool kept = !owner->stopped || owner->accepted < kMaxRecordsPerProject;
  if (kept && std::ranges::find(owner->reported, path) == owner->reported.end()) {
    owner->reported.push_back(path);
  }
  if (!owner->stopped) {
    QZ_LOG_ERROR("invalid md5 write request");
    hold(*owner, file);
  } else if (!kept) {
    QZ_LOG_ERROR("the number of md5_info has exceeded the limit");
  } else {
    ++owner->accepted;
    waiting_.push_back({owner->name, file});
  }
}

bool Md5Queue::ux_md5_info_write_monitor() {
  const std::lock_guard writing(writing_);
  std::unique_lock lock(mutex_);
  if (waiting_.empty() || std::chrono::steady_clock::now() < retry_at_) return false;
  const Waiting record = waiting_.front();
  lock.unlock();
  // A full card takes the record once room is made; a removed project or an unreadable file never
  // will, and would hold back the records behind it.
  const Md5Write outcome = write_(record.project, record.file);
  const bool retry = outcome == Md5Write::kNoRoom;
  if (outcome == Md5Write::kFailed) {
    QZ_LOG_ERROR("md5 info of %s not written to %s, dropped",
                 std::string(text_of(record.file.path)).c_str(), record.project.c_str());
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
    for (Project& project : projects_) {
      if (!project.held.empty()) {
        QZ_LOG_INFO("md5 info held by the running project: %zu", project.held.size());
      }
      for (; !project.held.empty() && project.accepted < kMaxRecordsPerProject;
           ++project.accepted) {
        waiting_.push_back({project.name, project.held.front()});
        project.held.pop_front();
      }
      project.held.clear();
    }
  }
  write_all_waiting();
}

}  // namespace qz::ux
