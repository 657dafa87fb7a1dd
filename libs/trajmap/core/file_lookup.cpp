#include "libs/trajmap/core/file_lookup.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>

namespace SLAM {

namespace fs = std::filesystem;

int getAllFormatFiles(const std::string& folder, std::vector<std::string>& files,
                      const std::string& extension, bool recursive) {
  std::error_code error;
  if (!fs::is_directory(folder, error)) {
    std::cerr << "Error: Invalid folder path" << std::endl;
    return -1;
  }
  for (fs::recursive_directory_iterator
           entry(folder, fs::directory_options::skip_permission_denied, error),
       end;
       entry != end; entry.increment(error)) {
    if (!recursive) entry.disable_recursion_pending();
    if (entry->path().extension() == extension && entry->is_regular_file(error)) {
      files.push_back(entry->path());
    }
  }
  return static_cast<int>(files.size());
}

std::string getFileInDict(const std::string& folder, const std::string& extension,
                          const std::string& name, bool newest) {
  std::vector<std::string> files;
  getAllFormatFiles(folder, files, extension, true);
  if (!name.empty()) {
    std::erase_if(files, [&](const std::string& file) { return fs::path(file).stem() != name; });
  }
  if (files.empty()) {
    std::cerr << "Warning:" << name << extension << " file not found!" << std::endl;
    return {};
  }
  const auto [oldestFile, newestFile] =
      std::ranges::minmax_element(files, {}, [](const std::string& file) {
        std::error_code ignored;
        return fs::last_write_time(file, ignored);
      });
  return newest ? *newestFile : *oldestFile;
}

std::string readWholeFile(const std::string& path) {
  std::ostringstream bytes;
  bytes << std::ifstream(path, std::ios::binary).rdbuf();
  return std::move(bytes).str();
}

}  // namespace SLAM
