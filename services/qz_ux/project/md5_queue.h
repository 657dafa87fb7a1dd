#pragma once

#include <chrono>
#include <deque>
#include <mutex>
#include <string>

#include "messages/project.h"

namespace qz::ux {

// Carries the digests that the services report after a stop to the project's information file.
// Any thread may hand in a record or open the gate; only the main thread writes. Records refused
// during a running project are held back, and reach the file only if the service is ended first:
// the services that are ended before this one report their digests as a stop would.
class Md5Queue {
 public:
  // Writes what still waits for the previous project, then refuses records until open().
  void begin_project(std::string name);
  void open();

  void ux_md5_info_input(const MD5_INFO_STRUCT& file);

  // Writes one record. False when none was waiting, or when it could not be written: it then stays
  // first and is tried again after a pause, as long as the project exists.
  bool ux_md5_info_write_monitor();
  // Writes every record that waits, up to one that cannot be written. Any thread.
  void write_all_waiting();
  // On the way out: writes also the current project's records that were refused.
  void write_all_on_exit();

 private:
  static constexpr std::size_t kMaxRecordsPerProject = 10;
  static constexpr std::chrono::seconds kRetryPause{1};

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
