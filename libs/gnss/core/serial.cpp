/*
 * Opens, configures, reads and writes the receiver's serial port through termios. A port is opened
 * with gnss_uart_open, set up with gnss_uart_option_set and then used by the read and write calls,
 * which return at once or pause through gnss_sleep_ms. That pause goes through a replaceable
 * function, so the timed read and the write retries follow whatever function is installed.
 */
#include "libs/gnss/core/serial.h"

#include <fcntl.h>
#include <linux/serial.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <thread>
#include <utility>

#include "libs/gnss/core/log.h"

namespace qz::gnss {
namespace {

constexpr int kWriteRetries = 100;
constexpr int kReadPauseWithDataMs = 50;
constexpr int kReadPauseEmptyMs = 1;
constexpr int kTransmitFifoBytes = 20480;

constexpr std::array<std::pair<std::int32_t, speed_t>, 13> kBaudRates{{
    {300, B300},
    {600, B600},
    {1200, B1200},
    {2400, B2400},
    {4800, B4800},
    {9600, B9600},
    {19200, B19200},
    {38400, B38400},
    {57600, B57600},
    {115200, B115200},
    {230400, B230400},
    {460800, B460800},
    {921600, B921600},
}};

void real_sleep(unsigned milliseconds) {
  std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

struct SerialState {
  // Atomic, so the function can be replaced while another thread is about to sleep.
  std::atomic<void (*)(unsigned)> sleep{real_sleep};
  int write_retries = 0;  // one count for every port, as the board's writers share one thread
};

SerialState& serial() {
  static SerialState state;
  return state;
}

// Asks the serial driver for a deep transmit queue; boards without the ioctl keep theirs.
void enlarge_transmit_fifo(int fd) {
  serial_struct settings{};
  if (ioctl(fd, TIOCGSERIAL, &settings) != 0) return;
  settings.xmit_fifo_size = kTransmitFifoBytes;
  ioctl(fd, TIOCSSERIAL, &settings);
}

}  // namespace

void gnss_sleep_ms(unsigned milliseconds) { serial().sleep.load()(milliseconds); }

void gnss_set_sleep_function(void (*sleep)(unsigned milliseconds)) {
  serial().sleep.store(sleep != nullptr ? sleep : real_sleep);
}

int gnss_uart_open(const char* path, std::int32_t mode) {
  if (path == nullptr) return -1;
  // O_NOCTTY keeps the port from becoming the process's controlling terminal, and O_NONBLOCK keeps
  // open from waiting for a carrier signal. The caller's mode is applied afterwards.
  const int fd = ::open(path, O_RDWR | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) return -1;
  if (gnss_uart_block_mode(fd, mode) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// Mode 0 makes the descriptor non-blocking, any other value blocking. The flags are read first so
// that the others stay as they are.
int gnss_uart_block_mode(int fd, std::int32_t mode) {
  const int flags = fcntl(fd, F_GETFL);
  if (flags < 0) return -1;
  const int wanted = mode == 0 ? flags | O_NONBLOCK : flags & ~O_NONBLOCK;
  return fcntl(fd, F_SETFL, wanted) == 0 ? 0 : -1;
}

MW_RESULT gnss_uart_option_set(int fd, std::int32_t speed, std::uint8_t bits, std::uint8_t stop,
                               char parity) {
  termios options{};
  if (tcgetattr(fd, &options) != 0) return MW_UART_GET_ATTR_FAIL;
  cfmakeraw(&options);
  for (const auto& [baud, code] : kBaudRates) {
    // A speed missing from the table is no error: the port keeps its present rate and the rest is
    // still set. A listed speed takes effect here, before the format is checked, so it stays even
    // if MW_UART_INVALID follows.
    if (baud != speed) continue;
    cfsetispeed(&options, code);
    cfsetospeed(&options, code);
    if (tcsetattr(fd, TCSANOW, &options) != 0) return MW_UART_SPEED_SET_FAIL;
    break;
  }
  if (tcgetattr(fd, &options) != 0) return MW_UART_GET_ATTR_FAIL;
  options.c_cflag |= CLOCAL | CREAD;
  // CSIZE is a field of several bits and must be cleared before CS7 or CS8 is set in it.
  options.c_cflag &= ~(CRTSCTS | CSIZE);
  switch (bits) {
    case 7:
      options.c_cflag |= CS7;
      break;
    case 8:
      options.c_cflag |= CS8;
      break;
    default:
      return MW_UART_INVALID;
  }
  switch (parity) {
    case 'n':
    case 'N':
      options.c_cflag &= ~PARENB;
      options.c_iflag &= ~INPCK;
      break;
    case 'e':
    case 'E':
      options.c_cflag |= PARENB;
      options.c_cflag &= ~PARODD;
      options.c_iflag |= INPCK;
      break;
    case 'o':
    case 'O':
      options.c_cflag |= PARENB | PARODD;
      options.c_iflag |= INPCK;
      break;
    default:
      return MW_UART_INVALID;
  }
  switch (stop) {
    case 1:
      options.c_cflag &= ~CSTOPB;
      break;
    case 2:
      options.c_cflag |= CSTOPB;
      break;
    default:
      return MW_UART_INVALID;
  }
  options.c_oflag &= ~OPOST;
  options.c_lflag &= ~(ICANON | ECHO | ECHOE | ISIG);
  // With both at 0 a read returns at once with what has arrived, or 0, even on a blocking
  // descriptor; gnss_uart_read_outtime needs this to count its budget.
  options.c_cc[VMIN] = 0;
  options.c_cc[VTIME] = 0;
  if (tcsetattr(fd, TCSANOW, &options) != 0) return MW_UART_ATTR_SET_FAIL;
  enlarge_transmit_fifo(fd);
  return MW_OK;
}

int gnss_uart_read(int fd, void* buffer, int size) {
  if (buffer == nullptr) return -1;
  return static_cast<int>(::read(fd, buffer, static_cast<std::size_t>(size)));
}

// Collects bytes until the buffer is full or the budget is spent. Only the pauses are counted, not
// the clock: with a budget of 120 and data at every read, it reads at 0, 50 and 100 and ends at
// 150. A failed read counts as no data.
int gnss_uart_read_outtime(int fd, void* buffer, int size, int budget_ms) {
  if (buffer == nullptr || fd <= 0) return -1;
  auto* bytes = static_cast<char*>(buffer);
  int elapsed = 0;
  int total = 0;
  while (elapsed < budget_ms && total < size) {
    const ssize_t got = ::read(fd, bytes + total, static_cast<std::size_t>(size - total));
    if (got > 0) {
      total += static_cast<int>(got);
      gnss_sleep_ms(kReadPauseWithDataMs);
      elapsed += kReadPauseWithDataMs;
    } else {
      gnss_sleep_ms(kReadPauseEmptyMs);
      elapsed += kReadPauseEmptyMs;
    }
  }
  return total;
}

int gnss_uart_write(int fd, const void* buffer, int size) {
  if (buffer == nullptr || size < 0) return -1;
  const auto* bytes = static_cast<const char*>(buffer);
  // The count outlives the call. After a write has given up it is still above the limit, so the
  // next full queue fails without waiting, until some bytes go out and reset it.
  int& retries = serial().write_retries;
  int sent = 0;
  while (sent < size) {
    const ssize_t wrote = ::write(fd, bytes + sent, static_cast<std::size_t>(size - sent));
    if (wrote > 0) {
      sent += static_cast<int>(wrote);
      retries = 0;
      continue;
    }
    // A full queue (EAGAIN) and a write of 0 bytes are tried again; another error ends the call
    // with -1, even if part of the data has gone out.
    if (wrote < 0 && errno != EAGAIN) return -1;
    // From a count of 0, a hundred pauses of 1 ms without progress are allowed and the next
    // attempt fails.
    if (++retries > kWriteRetries) {
      GNSS_LOG(kLogError, "%s", std::strerror(errno));
      return -1;
    }
    gnss_sleep_ms(1);
  }
  return sent;
}

// Sets the caller's descriptor to -1, so a second call does nothing and cannot close a number the
// system has since given to another file.
int gnss_uart_close(int* fd) {
  if (fd != nullptr && *fd >= 0) {
    ::close(*fd);
    *fd = -1;
  }
  return 0;
}

}  // namespace qz::gnss
