/*
 * Writes a file at its end only, and offers a choice between waiting for the storage on closing
 * and merely starting the write.
 */
#include "framework/recording/append_file.h"

#include <fcntl.h>
#include <unistd.h>

#include "framework/util/files.h"

namespace qz {

std::optional<AppendFile> AppendFile::open(const std::filesystem::path& path,
                                           std::uint64_t keep_bytes) {
  // With O_APPEND each write lands at the end, so no seek is needed after a cut.
  UniqueFd fd = open_file(path, O_WRONLY | O_CREAT | O_APPEND | (keep_bytes == 0 ? O_TRUNC : 0));
  if (!fd || (keep_bytes > 0 && ::ftruncate(fd.get(), keep_bytes) != 0)) return std::nullopt;
  return AppendFile(std::move(fd), keep_bytes);
}

bool AppendFile::append(ByteView bytes) {
  const auto start = std::chrono::steady_clock::now();
  const bool written = append_whole(fd_.get(), bytes, size_);
  // Set after a failed append too, and rounded down to whole milliseconds.
  last_append_duration_ =
      duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
  return written;
}

bool AppendFile::sync() { return ::fdatasync(fd_.get()) == 0; }

// The zero offset and length mean the whole file. The result tells only whether closing worked.
bool AppendFile::close_unsynced() {
  ::sync_file_range(fd_.get(), 0, 0, SYNC_FILE_RANGE_WRITE);
  return fd_.close();
}

bool AppendFile::close() {
  const bool synced = ::fsync(fd_.get()) == 0;
  // Closing comes first in the condition, so a failed sync cannot skip it.
  return fd_.close() && synced;
}

}  // namespace qz
