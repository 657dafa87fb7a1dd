#pragma once

#include <chrono>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "messages/project.h"
#include "services/qz_ux/project/project_folder.h"

namespace qz::ux {

// What became of one record's write into a project's information file.
enum class Md5Write { kWritten, kNoRoom, kFailed };
using Md5Writer = std::function<Md5Write(std::string_view project, const MD5_INFO_STRUCT& file)>;
// Whether the project's folder holds a file at the record's path.
using Md5Finder = std::function<bool(std::string_view project, std::string_view path)>;

// The product's writer: into INFO/info.json; kNoRoom when it failed and the card is full.
Md5Write write_to_project_info(std::string_view project, const MD5_INFO_STRUCT& file);

// Carries the digests that the services report after a stop to the information file of the
// project whose folder holds the file, whichever project runs by then: a file's digest may come
// long after the next project has begun. Any thread may hand in a record or mark a stop; only the
// main thread writes. Records of a running project are held back, and reach the file only if the
// service is ended first: the services that are ended before this one report their digests as a
// stop would.
class Md5Queue {
 public:
  explicit Md5Queue(Md5Writer write = write_to_project_info, Md5Finder holds = project_holds_file)
      : write_(std::move(write)), holds_(std::move(holds)) {}

  // A project begins. Writes what still waits, and forgets what then waits for a project of the
  // same name: it comes before the new project's folder is made, which may have a removed
  // project's name.
  void begin_project(std::string name);
  // The project that began last did not start.
  void withdraw_project();
  // The project that began last has stopped: its records are written from now on.
  void open();

  void ux_md5_info_input(const MD5_INFO_STRUCT& file);

  // Writes one record. False when none was waiting, or when the card had no room for it: it then
  // stays first and is tried again after a pause. A record that fails otherwise is logged and
  // dropped, and the next one follows.
  bool ux_md5_info_write_monitor();
  // Writes every record that waits, up to one that cannot be written. Any thread.
  void write_all_waiting();
  // On the way out: writes also the running project's records that were held back.
  void write_all_on_exit();

 private:
  static constexpr std::size_t kMaxRecordsPerProject = 10;
  // The projects whose files may still be reported: the running one and those before it.
  static constexpr std::size_t kKeptProjects = 4;
  static constexpr std::chrono::seconds kRetryPause{1};

  struct Project {
    std::string name;
    bool stopped = false;
    std::size_t accepted = 0;
    std::vector<std::string> reported;  // the paths of the records given to it
    std::deque<MD5_INFO_STRUCT> held;   // while it runs
  };
  struct Waiting {
    std::string project;
    MD5_INFO_STRUCT file;
  };

  // The project whose file the record names; the caller holds the lock.
  Project* owner_of(std::string_view path);
  void hold(Project& project, const MD5_INFO_STRUCT& file);

  const Md5Writer write_;
  const Md5Finder holds_;
  std::mutex mutex_;
  // Held while a record is written, so that two writers do not edit the file at once.
  std::mutex writing_;
  std::deque<Project> projects_;  // the oldest first
  std::deque<Waiting> waiting_;
  std::chrono::steady_clock::time_point retry_at_;
};

}  // namespace qz::ux
