/*
 * Keeps the open project's control points in memory and rewrites their whole file on each change.
 * A non-empty file_ marks a project as open, so slam_ctrl_point_start must succeed before points
 * can be added. Adding and removing change the list first, then save it, and undo the change if
 * the write fails. The free functions work on a file alone, without the lock: one finds the line
 * number that the other deletes.
 */
#include "services/qz_ux/project/control_points.h"

#include <algorithm>
#include <numeric>

#include "framework/log/log.h"
#include "framework/util/files.h"
#include "framework/util/text.h"

namespace qz::ux {
namespace {

// "12,3.5" gives "12". Without a comma, find returns npos and the whole line counts as the id.
std::string_view sequence_of(std::string_view line) { return line.substr(0, line.find(',')); }

}  // namespace

Result ControlPoints::slam_ctrl_point_start(const std::filesystem::path& project) {
  const std::filesystem::path file = project / "GPS/Ctrl/ctrl.point";
  const std::lock_guard lock(mutex_);
  // Cleared first, so that a failure below leaves no project open and later additions get
  // kErrNoHandle.
  file_.clear();
  lines_.clear();
  if (dir_create(file.parent_path()) != kOk) {
    QZ_LOG_ERROR("ctrl point file path create failed!");
    return kErrFailed;
  }
  if (!replace_file(file, "")) {
    QZ_LOG_ERROR("ctrl point file create failed!");
    return kErrFailed;
  }
  file_ = file;
  return kOk;
}

Result ControlPoints::slam_ctrl_point_stop() {
  const std::lock_guard lock(mutex_);
  if (file_.empty()) return kOk;
  const bool written = save();
  file_.clear();
  lines_.clear();
  return written ? kOk : kErrFailed;
}

Result ControlPoints::ctrl_point_record_add(std::string line) {
  const std::lock_guard lock(mutex_);
  if (file_.empty()) return kErrNoHandle;
  if (line.size() > kMaxLineBytes) return kErrMalformed;
  if (find(sequence_of(line)) != lines_.end()) return kErrNameExists;
  lines_.push_back(std::move(line));
  if (save()) return kOk;
  lines_.pop_back();
  return kErrFailed;
}

Result ControlPoints::ctrl_point_record_remove(std::string_view sequence) {
  const std::lock_guard lock(mutex_);
  const auto found = find(sequence);
  if (found == lines_.end()) return kErrFailed;
  // An index outlives the erase, an iterator does not. If the second of three lines cannot be
  // removed from the file, at is 1 and the line returns between its neighbours.
  const auto at = found - lines_.begin();
  std::string line = std::move(lines_[at]);
  lines_.erase(found);
  if (!file_.empty() && !save()) {
    lines_.insert(lines_.begin() + at, std::move(line));
    QZ_LOG_ERROR("ctrl point remove failed, seq: %s", std::string(sequence).c_str());
    return kErrFileIo;
  }
  QZ_LOG_INFO("ctrl point remove success, seq: %s", std::string(sequence).c_str());
  return kOk;
}

bool ControlPoints::ctrl_point_record_exist(std::string_view sequence) const {
  const std::lock_guard lock(mutex_);
  return find(sequence) != lines_.end();
}

std::vector<std::string> ControlPoints::lines() const {
  const std::lock_guard lock(mutex_);
  return lines_;
}

bool ControlPoints::save() const {
  // Nothing is put between the lines, so each must bring its own line end.
  return replace_file(file_, std::accumulate(lines_.begin(), lines_.end(), std::string()));
}

std::vector<std::string>::const_iterator ControlPoints::find(std::string_view sequence) const {
  return std::ranges::find(lines_, sequence, sequence_of);
}

std::size_t ctrl_point_file_find_line(const std::filesystem::path& file,
                                      std::string_view sequence) {
  const auto text = read_file(file);
  if (!text) {
    QZ_LOG_ERROR("ctrl point find line, file open again failed!");
    return 0;
  }
  std::size_t number = 0;
  for (const std::string_view line : split(*text, '\n')) {
    ++number;
    // Empty lines are counted but never match, even for an empty sequence.
    if (line.empty() || sequence_of(line) != sequence) continue;
    QZ_LOG_INFO("find a line, lineNo=%zu, seq=%s", number, std::string(sequence).c_str());
    return number;
  }
  return 0;
}

Result ctrl_point_file_delete_line(const std::filesystem::path& file, std::size_t line) {
  const auto text = read_file(file);
  if (!text) return kErrFailed;
  const auto lines = split(*text, '\n');
  if (line == 0 || line > lines.size()) return kErrBadArgument;
  QZ_LOG_DEBUG("ctrl point file: %s, delete line %zu", file.c_str(), line);
  const std::string_view doomed = lines[line - 1];
  const std::string rest =
      std::string(*text).erase(doomed.data() - text->data(), doomed.size() + 1);
  return replace_file(file, rest) ? kOk : kErrFailed;
}

}  // namespace qz::ux
