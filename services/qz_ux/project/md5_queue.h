#pragma once

#include <chrono>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>

#include "messages/project.h"

namespace qz::ux {

// What became of one record's write into a project's information file.
enum class Md5Write { kWritten, kNoRoom, kFailed };
using Md5Writer = std::function<Md5Write(std::string_view project, const MD5_INFO_STRUCT& file)>;

// The product's writer: into INFO/info.json; kNoRoom when it failed and the card is full.
Md5Write write_to_project_info(std::string_view project, const MD5_INFO_STRUCT& file);

// Carries the digests that the services report after a stop to the project's information file.
// Any thread may hand in a record or open the gate; only the main thread writes. Records refused
// during a running project are held back, and reach the file only if the service is ended first:
// the services that are ended before this one report their digests as a stop would.
class Md5Queue {
 public:
  explicit Md5Queue(Md5Writer write = write_to_project_info) : write_(std::move(write)) {}

  // Writes what still waits for the previous project, then refuses records until open(). Comes
  // before the new project's folder exists, which may have the previous one's name.
  void begin_project(std::string name);
  void open();

  void ux_md5_info_input(const MD5_INFO_STRUCT& file);

  // Writes one record. False when none was waiting, or when the card had no room for it: it then
  // stays first and is tried again after a pause. A record that fails otherwise is logged and
  // dropped, and the next one follows.
  bool ux_md5_info_write_monitor();
  // Writes every record that waits, up to one that cannot be written. Any thread.
  void write_all_waiting();
  // On the way out: writes also the current project's records that were refused.
  void write_all_on_exit();

 private:
  static constexpr std::size_t kMaxRecordsPerProject = 10;
  static constexpr std::chrono::seconds kRetryPause{1};

  const Md5Writer write_;
  std::mutex mutex_;
  // Held while a record is written, so that two writers do not edit the file at once.
  std::mutex writing_;
  std::string project_;
  bool open_ = false;
  std::size_t accepted_ = 0;
  std::deque<MD5_INFO_STRUCT> waiting_;
  std::deque<MD5_INFO_STRUCT> held_;
  std::chrono::steady_clock::time_point retry_at_;
};

}  // namespace qz::ux
