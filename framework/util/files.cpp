#include "framework/util/files.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "framework/log/log.h"

namespace qz {

namespace fs = std::filesystem;

UniqueFd open_file(const fs::path& path, int flags, mode_t mode) {
  return UniqueFd(::open(path.c_str(), flags | O_CLOEXEC, mode));
}

std::optional<std::string> read_all(int fd) {
  std::string content;
  char piece[16384];
  for (;;) {
    const ssize_t count = TEMP_FAILURE_RETRY(::read(fd, piece, sizeof piece));
    if (count < 0) return std::nullopt;
    if (count == 0) return content;
    content.append(piece, count);
  }
}

std::optional<std::string> read_file(const fs::path& path) {
  const UniqueFd file = open_file(path, O_RDONLY);
  return file ? read_all(file.get()) : std::nullopt;
}

bool write_all(int fd, ByteView bytes) {
  while (!bytes.empty()) {
    const ssize_t count = TEMP_FAILURE_RETRY(::write(fd, bytes.data(), bytes.size()));
    if (count <= 0) return false;
    bytes = bytes.subspan(count);
  }
  return true;
}

bool append_whole(int fd, ByteView bytes, std::uint64_t& size) {
  if (write_all(fd, bytes)) {
    size += bytes.size();
    return true;
  }
  if (::ftruncate(fd, static_cast<off_t>(size)) != 0) {
    QZ_LOG_ERROR("cannot cut a partial record off: %s", std::strerror(errno));
  }
  return false;
}

bool write_node(const fs::path& path, std::string_view text) {
  UniqueFd node = open_file(path, O_WRONLY | O_TRUNC | O_NOCTTY);
  return node && write_all(node.get(), bytes_of(text)) && node.close();
}

bool replace_file(const fs::path& path, std::string_view content, mode_t mode) {
  const fs::path temporary = path.string() + ".tmp";
  ::unlink(temporary.c_str());  // one left by a kill may have wider permissions
  UniqueFd file = open_file(temporary, O_WRONLY | O_CREAT | O_EXCL, mode);
  if (!file || !write_all(file.get(), bytes_of(content)) || ::fsync(file.get()) != 0 ||
      !file.close() || ::rename(temporary.c_str(), path.c_str()) != 0) {
    QZ_LOG_ERROR("cannot replace %s: %s", path.c_str(), std::strerror(errno));
    ::unlink(temporary.c_str());
    return false;
  }
  if (const UniqueFd folder = open_file(path.parent_path(), O_RDONLY | O_DIRECTORY)) {
    ::fsync(folder.get());
  }
  return true;
}

Result dir_create(const fs::path& path, mode_t mode) {
  constexpr std::size_t kMaxPathLength = 255;
  if (path.empty()) return kErrBadArgument;
  if (path.native().size() > kMaxPathLength) return kErrFailed;

  fs::path level;
  for (const fs::path& name : path) {
    level /= name;
    if (::mkdir(level.c_str(), mode) == 0) continue;
    const int error = errno;
    if (std::error_code ignored; fs::is_directory(level, ignored)) continue;
    QZ_LOG_ERROR("mkdir error, dirName: %s, error:%s", level.c_str(), std::strerror(error));
    return error == EIO ? kErrFileIo : kErrFailed;
  }
  return kOk;
}

bool is_path_component(std::string_view name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == name.npos &&
         name.find('\0') == name.npos;
}

}  // namespace qz
