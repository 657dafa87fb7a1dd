#include "services/qz_ux/storage/folder.h"

#include <sys/stat.h>

#include <algorithm>

namespace qz::ux {

namespace fs = std::filesystem;

std::optional<std::vector<fs::path>> list_folder(const fs::path& folder,
                                                 std::optional<fs::file_type> type) {
  std::error_code error;
  fs::directory_iterator entry(folder, error);
  if (error) return std::nullopt;
  std::vector<fs::path> paths;
  for (; entry != fs::directory_iterator(); entry.increment(error)) {
    if (!type || entry->symlink_status(error).type() == type) paths.push_back(entry->path());
  }
  std::ranges::sort(paths);
  return paths;
}

std::vector<fs::path> files_in(const fs::path& folder) {
  return list_folder(folder, fs::file_type::regular).value_or(std::vector<fs::path>{});
}

std::vector<fs::path> folders_in(const fs::path& folder) {
  return list_folder(folder, fs::file_type::directory).value_or(std::vector<fs::path>{});
}

bool entry_exists(const fs::path& path) {
  std::error_code error;
  return fs::exists(fs::symlink_status(path, error));
}

bool remove_entry(const fs::path& path) {
  std::error_code error;
  fs::remove_all(path, error);
  return fs::symlink_status(path, error).type() == fs::file_type::not_found;
}

std::uint64_t disk_usage_bytes(const fs::path& path) {
  struct stat status {};
  if (::lstat(path.c_str(), &status) != 0) return 0;
  std::uint64_t bytes = std::uint64_t{S_BLKSIZE} * status.st_blocks;
  if (!S_ISDIR(status.st_mode)) return bytes;
  for (const fs::path& entry : list_folder(path).value_or(std::vector<fs::path>{})) {
    bytes += disk_usage_bytes(entry);
  }
  return bytes;
}

}  // namespace qz::ux
