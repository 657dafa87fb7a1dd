#pragma once

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>

namespace test {

// Up to `size` bytes from the descriptor; fewer only at its end or after a long silence.
inline std::string read_bytes(int fd, std::size_t size, int timeout_ms = 30000) {
  std::string bytes(size, '\0');
  std::size_t filled = 0;
  pollfd readable{.fd = fd, .events = POLLIN};
  while (filled<size&& ::poll(&readable, 1, timeout_ms)> 0) {
    const ssize_t count = ::read(fd, &bytes[filled], size - filled);
    if (count <= 0) break;
    filled += count;
  }
  return bytes.substr(0, filled);
}

// The far end of a serial line that appears under the given name.
class SerialLine {
 public:
  explicit SerialLine(const std::filesystem::path& node)
      : fd_(::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC)) {
    if (fd_ < 0 || ::unlockpt(fd_) != 0) throw std::runtime_error("no pseudo-terminal");
    std::filesystem::remove(node);
    std::filesystem::create_symlink(::ptsname(fd_), node);
  }
  SerialLine(const SerialLine&) = delete;
  SerialLine& operator=(const SerialLine&) = delete;
  ~SerialLine() { ::close(fd_); }

  int fd() const { return fd_; }
  std::string read(std::size_t size, int timeout_ms = 30000) const {
    return read_bytes(fd_, size, timeout_ms);
  }
  void write(std::string_view bytes) const {
    if (::write(fd_, bytes.data(), bytes.size()) != std::ssize(bytes)) {
      throw std::runtime_error("short write");
    }
  }
  speed_t speed() const {
    termios line{};
    ::tcgetattr(fd_, &line);
    return ::cfgetospeed(&line);
  }

 private:
  const int fd_;
};

}  // namespace test
