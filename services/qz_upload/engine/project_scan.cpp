#include "services/qz_upload/engine/project_scan.h"

#include <sys/stat.h>

#include <algorithm>

#include "framework/log/log.h"

namespace vlx::zk3 {

namespace fs = std::filesystem;

bool isProjectFolder(const fs::path& path) {
  std::error_code error;
  const fs::path resolved = fs::canonical(path, error);
  return resolved.native().starts_with("/tfcard/ZELTA_ALL/") && fs::is_directory(resolved, error);
}

ProjectScan scanFolder(const fs::path& root) {
  ProjectScan scan;
  std::uint64_t totalBytes = 0;
  for (std::vector<fs::path> pending = {""}; !pending.empty();) {
    const fs::path folder = std::move(pending.back());
    pending.pop_back();

    std::error_code error;
    for (fs::directory_iterator entry(root / folder, error), end; entry != end;
         entry.increment(error)) {
      const fs::path name = entry->path().filename();
      if (name.native().starts_with('.')) continue;
      struct stat status {};
      if (::lstat(entry->path().c_str(), &status) != 0) {
        QZ_LOG_WARN("scanFolder: stat failed %s", entry->path().c_str());
        scan.complete = false;
      } else if (S_ISDIR(status.st_mode)) {
        pending.push_back(folder / name);
      } else if (S_ISREG(status.st_mode)) {
        scan.files.push_back({folder / name, static_cast<std::uint64_t>(status.st_size)});
        totalBytes += status.st_size;
      }
    }
    if (error) {
      QZ_LOG_WARN("scanFolder: cannot open dir %s", (root / folder).c_str());
      scan.complete = false;
    }
  }
  QZ_LOG_INFO("scanFolder: found %zu files, totalBytes=%lu", scan.files.size(), totalBytes);
  return scan;
}

void sortUploadFiles(std::vector<UploadFileEntry>& files) {
  std::ranges::sort(files, {}, [](const UploadFileEntry& file) {
    return std::pair(isCamFilePath(file.subPath), std::string_view(file.subPath));
  });
}

}  // namespace vlx::zk3
