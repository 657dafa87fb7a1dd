#pragma once

#include <string>
#include <vector>

namespace SLAM {

// Appends the folder's regular files that have the extension (with its dot), and returns the size
// of the list, or -1 when `folder` is no folder.
int getAllFormatFiles(const std::string& folder, std::vector<std::string>& files,
                      const std::string& extension, bool recursive);

// The file with that extension and base name (any, when `name` is empty) in the folder or below it;
// among several, the oldest or the newest. Empty when there is none.
std::string getFileInDict(const std::string& folder, const std::string& extension,
                          const std::string& name, bool newest);

// A file's bytes; empty when it cannot be read.
std::string readWholeFile(const std::string& path);

}  // namespace SLAM
