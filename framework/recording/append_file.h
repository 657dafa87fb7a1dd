#pragma once

#include <chrono>
#include <filesystem>
#include <optional>

#include "framework/util/bytes.h"
#include "framework/util/unique_fd.h"

namespace qz {

// A data file that grows by whole records only, so that it stays readable when the card fills up.
// Belongs to one thread.
class AppendFile {
 public:
  // Keeps the first `keep_bytes` of an existing file and drops the rest.
  static std::optional<AppendFile> open(const std::filesystem::path& path,
                                        std::uint64_t keep_bytes = 0);

  // All of the bytes or none: after a failure the file is cut back.
  [[nodiscard]] bool append(ByteView bytes);

  std::chrono::milliseconds last_append_duration() const { return last_append_duration_; }
  std::uint64_t size() const { return size_; }

  // Writes what was appended out to the card, so that little is left for a close or a power cut.
  [[nodiscard]] bool sync();

  // Syncs and closes. The file is closed also when that fails.
  [[nodiscard]] bool close();
  // Closes without waiting for the card, which it sets writing: the kernel writes the file out in
  // its own time, and a sync of the file system waits for it.
  [[nodiscard]] bool close_unsynced();

 private:
  AppendFile(UniqueFd fd, std::uint64_t size) : fd_(std::move(fd)), size_(size) {}

  UniqueFd fd_;
  std::uint64_t size_;
  std::chrono::milliseconds last_append_duration_{};
};

}  // namespace qz
