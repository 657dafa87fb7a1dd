#pragma once

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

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

// Both ends of a pseudo-terminal: the code under test opens `path()` or is handed `slave()`, the
// test is the master end. The slave end stays open too, so the master never sees a hang-up while
// the code under test closes and reopens its port.
//
// A read of the master that finds nothing has first waited for the bytes still in flight, so
// `take` and `read_byte` never leave behind anything that was written before they were called.
struct PseudoTerminalModes {
  bool raw = false;                // the slave without line discipline
  bool nonblocking_slave = false;  // as a driver that is handed the descriptor opens its ports
};

class PseudoTerminal {
 public:
  using Modes = PseudoTerminalModes;

  explicit PseudoTerminal(Modes modes = {})
      : master_(::posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC)) {
    char name[64];
    if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0 ||
        ::ptsname_r(master_, name, sizeof name) != 0) {
      throw std::runtime_error("no pseudo-terminal");
    }
    path_ = name;
    slave_ =
        ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC | (modes.nonblocking_slave ? O_NONBLOCK : 0));
    if (slave_ < 0) throw std::runtime_error("no pseudo-terminal");
    if (modes.raw) {
      termios line{};
      ::tcgetattr(slave_, &line);
      ::cfmakeraw(&line);
      ::tcsetattr(slave_, TCSANOW, &line);
    }
  }
  PseudoTerminal(const PseudoTerminal&) = delete;
  PseudoTerminal& operator=(const PseudoTerminal&) = delete;
  ~PseudoTerminal() {
    close_master();
    close_slave();
  }

  const std::string& path() const { return path_; }
  int master() const { return master_; }
  int slave() const { return slave_; }
  void close_slave() {
    if (slave_ >= 0) ::close(slave_);
    slave_ = -1;
  }
  // The far end goes away: the slave's reads give end of file once it is closed as well.
  void close_master() {
    if (master_ >= 0) ::close(master_);
    master_ = -1;
  }

  // What was written to the slave so far.
  std::string take() {
    std::string out;
    char buffer[4096];
    for (ssize_t got; (got = ::read(master_, buffer, sizeof buffer)) > 0;) out.append(buffer, got);
    return out;
  }
  std::vector<std::uint8_t> take_bytes() {
    const std::string text = take();
    return {text.begin(), text.end()};
  }
  std::optional<std::uint8_t> read_byte() {
    std::uint8_t byte;
    if (::read(master_, &byte, 1) != 1) return std::nullopt;
    return byte;
  }
  // Bytes for the code under test to read.
  void write(std::string_view bytes) const { (void)!::write(master_, bytes.data(), bytes.size()); }
  void write(const std::vector<std::uint8_t>& bytes) const {
    (void)!::write(master_, bytes.data(), bytes.size());
  }
  // The rate that the code under test set on its end.
  speed_t speed() const {
    termios line{};
    ::tcgetattr(slave_, &line);
    return ::cfgetospeed(&line);
  }

 private:
  int master_;
  int slave_ = -1;
  std::string path_;
};

}  // namespace test
