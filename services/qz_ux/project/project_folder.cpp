/*
 * Turns project names into folders below the project root and answers questions about them from
 * the file system at each call, so no state is kept here. Names are checked with is_path_component
 * before a folder is measured, searched or removed. project_path and is_same_project do no such
 * check, so a caller that uses their results directly has to know its names.
 */
#include "services/qz_ux/project/project_folder.h"

#include <algorithm>
#include <cctype>
#include <cinttypes>
#include <thread>

#include "framework/log/log.h"
#include "framework/util/files.h"
#include "messages/project.h"
#include "services/qz_ux/storage/folder.h"

namespace qz::ux {

namespace fs = std::filesystem;

bool is_valid_new_project_name(std::string_view name) {
  return is_path_component(name) && name.size() <= kMaxProjectNameBytes;
}

// Joins as text, because the path operator / would let a name that starts with a slash replace the
// root.
fs::path project_path(std::string_view name) {
  return std::string(kProjectRoot).append("/").append(name);
}

// The file system knows best, also about letters beyond ASCII, but only of folders that exist.
bool is_same_project(std::string_view name, std::string_view other) {
  // The parameter is unsigned because std::tolower is undefined for negative values, which a plain
  // char beyond ASCII can have.
  const auto lower = [](unsigned char c) { return std::tolower(c); };
  std::error_code error;
  return std::ranges::equal(name, other, {}, lower, lower) ||
         fs::equivalent(project_path(name), project_path(other), error);
}

std::uint32_t project_total_num_get() {
  const auto folders = list_folder(kProjectRoot, fs::file_type::directory);
  if (!folders) QZ_LOG_ERROR("PROJ_ROOT_PATH open error! %m");
  return folders ? folders->size() : 0;
}

bool project_exist(std::string_view name) {
  return is_path_component(name) && entry_exists(project_path(name));
}

bool project_holds_file(std::string_view name, std::string_view path_in_project) {
  const fs::path path(path_in_project);
  const auto up = [](const fs::path& part) { return part == ".."; };
  // An absolute path would replace the project folder in the join below. The test is by component:
  // "a..b" passes, "a/../b" does not.
  if (path.empty() || path.is_absolute() || std::ranges::any_of(path, up)) return false;
  std::error_code error;
  return project_exist(name) && fs::is_regular_file(project_path(name) / path, error);
}

std::uint64_t project_file_size(std::string_view name) {
  constexpr std::uint64_t kKibibyte = 1024;
  if (!project_exist(name)) return 0;
  const fs::path folder = project_path(name);
  // Rounds up: 1 byte gives 1 KiB and 1025 bytes give 2 KiB, returned as 2048.
  const std::uint64_t kibibytes = (disk_usage_bytes(folder) + kKibibyte - 1) / kKibibyte;
  QZ_LOG_INFO("%s size is %" PRIu64 "kB", folder.c_str(), kibibytes);
  return kibibytes * kKibibyte;
}

// The card's file system drops the dots at the end of a name, so "..." would mean the root too.
Result project_remove(std::string_view name) {
  constexpr std::chrono::seconds kCardSettleTime{1};
  if (!is_path_component(name) || is_same_project(name, ".")) return kErrBadArgument;
  const bool removed = remove_entry(project_path(name));
  // The wait also follows a failed removal and blocks the calling thread.
  std::this_thread::sleep_for(kCardSettleTime);
  return removed ? kOk : kErrFailed;
}

}  // namespace qz::ux
