#include "framework/log/log_settings.h"

#include <fstream>
#include <sstream>

namespace qz {

std::optional<LogSettings> load_log_settings(const std::filesystem::path& path) {
  std::ifstream file(path);
  if (!file) return std::nullopt;

  LogSettings settings;
  for (std::string line; std::getline(file, line);) {
    std::string key, equals, value;
    if (!(std::istringstream(line) >> key >> equals >> value) || equals != "=") continue;
    const std::size_t number = std::strtoul(value.c_str(), nullptr, 10);
    if (key == "folder") settings.folder = value;
    if (key == "max_size_kb" && number > 0) settings.max_file_bytes = number * 1024;
    if (key == "max_files" && number > 0) settings.max_files = number;
  }
  return settings;
}

StoredLevels load_levels(const std::filesystem::path& path) {
  StoredLevels levels;
  std::ifstream file(path);
  std::string category;
  for (int level = 0; file >> category >> level;) levels[category] = level;
  return levels;
}

bool store_levels(const std::filesystem::path& path, const StoredLevels& levels) {
  const std::filesystem::path temporary = path.string() + ".tmp";
  std::ofstream file(temporary);
  for (const auto& [category, level] : levels) file << category << ' ' << level << '\n';
  file.close();
  std::error_code error;
  if (file) std::filesystem::rename(temporary, path, error);
  return file && !error;
}

}  // namespace qz
