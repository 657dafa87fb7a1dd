#pragma once

#include <cstddef>
#include <filesystem>
#include <map>
#include <optional>
#include <string>

namespace qz {

struct LogSettings {
  std::filesystem::path folder = "/log";
  std::size_t max_file_bytes = 5 << 20;
  std::size_t max_files = 20;  // per category
};

// Nothing when the file cannot be opened. Unknown keys and bad values are passed over.
std::optional<LogSettings> load_log_settings(const std::filesystem::path& path);

// The level of each category of one service, as the console last set it.
using StoredLevels = std::map<std::string, int>;
StoredLevels load_levels(const std::filesystem::path& path);
bool store_levels(const std::filesystem::path& path, const StoredLevels& levels);

}  // namespace qz
