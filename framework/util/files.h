#pragma once

// File operations that report failure by their result and never throw.

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "framework/util/bytes.h"
#include "framework/util/result.h"
#include "framework/util/unique_fd.h"

namespace qz {

// open(2), close-on-exec.
UniqueFd open_file(const std::filesystem::path& path, int flags, mode_t mode = 0666);

// The whole file; also good for /proc and /sys.
std::optional<std::string> read_file(const std::filesystem::path& path);

// Everything that the descriptor gives until its end.
std::optional<std::string> read_all(int fd);

// Continues after short and interrupted writes.
[[nodiscard]] bool write_all(int fd, ByteView bytes);

// Appends all of the bytes to a file opened with O_APPEND that holds `size` bytes, and counts them
// in `size`. After a failure the file is cut back to `size`: it holds whole records only.
[[nodiscard]] bool append_whole(int fd, ByteView bytes, std::uint64_t& size);

// Writes to a sysfs or device node, which must exist.
[[nodiscard]] bool write_node(const std::filesystem::path& path, std::string_view text);

// Replaces the file through a temporary one, fsync and rename: after a failure, a kill or a power
// cut it holds either its old or its new content.
[[nodiscard]] bool replace_file(const std::filesystem::path& path, std::string_view content,
                                mode_t mode = 0644);

// Creates every missing level. kErrBadArgument for an empty path, kErrFileIo for an I/O error,
// kErrFailed for any other failure and for a path of 256 characters or more.
Result dir_create(const std::filesystem::path& path, mode_t mode = 0777);

// Whether a name from outside stays inside the folder that it is appended to: not empty, "." or
// "..", and without a slash or a zero byte.
bool is_path_component(std::string_view name);

}  // namespace qz
