#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace vlx::zk3 {

struct UploadFileEntry {
  std::string subPath;  // inside the project folder
  std::uint64_t size = 0;
  bool finished = false;
};

struct ProjectScan {
  std::vector<UploadFileEntry> files;
  bool complete = true;  // false when something could not be read
};

// Whether the path resolves to a folder below the card's projects folder. Nothing else may leave
// the device.
bool isProjectFolder(const std::filesystem::path& path);

// The regular files at any depth, without hidden names and symbolic links.
ProjectScan scanFolder(const std::filesystem::path& root);

inline bool isCamFilePath(std::string_view path) { return path.ends_with(".cam"); }

// By path, with the large camera containers last.
void sortUploadFiles(std::vector<UploadFileEntry>& files);

}  // namespace vlx::zk3
