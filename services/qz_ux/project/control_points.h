#pragma once

#include <filesystem>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "framework/util/result.h"

namespace qz::ux {

// The control points of the open project, each kept as its line of GPS/Ctrl/ctrl.point. A line
// begins with the point's sequence id and a comma. The file is replaced at every change, so that a
// point reported as kept is on the card also after a power cut. Thread-safe.
class ControlPoints {
 public:
  static constexpr std::size_t kMaxLineBytes = 199;

  // Creates the empty file.
  Result slam_ctrl_point_start(const std::filesystem::path& project);

  // Writes the points in the order of their arrival and forgets them.
  Result slam_ctrl_point_stop();

  // kErrNoHandle with no project open, kErrMalformed for a line that is too long, kErrNameExists
  // when its sequence id is taken. kErrFailed when the file cannot be written: the list is then as
  // it was.
  Result ctrl_point_record_add(std::string line);
  // kErrFailed when no point has that id; kErrFileIo when the file cannot be written: the point
  // then stays in the list and in the file.
  Result ctrl_point_record_remove(std::string_view sequence);
  bool ctrl_point_record_exist(std::string_view sequence) const;

  std::vector<std::string> lines() const;

 private:
  // Writes the file from the list; the caller holds the lock.
  bool save() const;
  std::vector<std::string>::const_iterator find(std::string_view sequence) const;

  mutable std::mutex mutex_;
  std::filesystem::path file_;  // empty while no project is open
  std::vector<std::string> lines_;
};

// For the file of a closed project. Lines count from 1, and 0 is none.
std::size_t ctrl_point_file_find_line(const std::filesystem::path& file, std::string_view sequence);
Result ctrl_point_file_delete_line(const std::filesystem::path& file, std::size_t line);

}  // namespace qz::ux
