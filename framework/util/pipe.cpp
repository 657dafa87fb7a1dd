#include "framework/util/pipe.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "framework/log/log.h"
#include "framework/util/files.h"

namespace qz {

UniqueFd FIFO_Open(const std::filesystem::path& path, PipeMode mode) {
  dir_create(path.parent_path());
  if (::mkfifo(path.c_str(), 0666) != 0 && errno != EEXIST) {
    QZ_LOG_ERROR("Cannot create fifo file %s: %s", path.c_str(), std::strerror(errno));
    return {};
  }
  UniqueFd pipe = open_file(path, O_RDWR | (mode == PipeMode::kNonBlocking ? O_NONBLOCK : 0));
  if (!pipe) QZ_LOG_ERROR("Open fifo file error %s: %s", path.c_str(), std::strerror(errno));
  return pipe;
}

ssize_t FIFO_Write(const UniqueFd& pipe, ByteView bytes) {
  return TEMP_FAILURE_RETRY(::write(pipe.get(), bytes.data(), bytes.size()));
}

ssize_t FIFO_Read(const UniqueFd& pipe, std::span<std::uint8_t> buffer) {
  return TEMP_FAILURE_RETRY(::read(pipe.get(), buffer.data(), buffer.size()));
}

Result ipc_init(ipc_channel& channel, const std::filesystem::path& path, PipeMode mode) {
  constexpr std::size_t kMaxPathLength = 99;
  if (path.empty() || path.native().size() > kMaxPathLength) return kErrBadArgument;
  channel = FIFO_Open(path, mode);
  return channel ? kOk : kErrFailed;
}

Result ipc_write(const ipc_channel& channel, ByteView bytes) {
  if (!channel) return kErrBadArgument;
  return FIFO_Write(channel, bytes) == std::ssize(bytes) ? kOk : kErrFailed;
}

Result ipc_read(const ipc_channel& channel, std::span<std::uint8_t> buffer, std::size_t& count) {
  count = 0;
  if (!channel) return kErrBadArgument;
  const ssize_t result = FIFO_Read(channel, buffer);
  if (result < 0) return errno == EAGAIN ? kOk : kErrFailed;
  count = static_cast<std::size_t>(result);
  return kOk;
}

}  // namespace qz
