#include "framework/hal/uart/uart.h"

#include <fcntl.h>
#include <poll.h>
#include <termios.h>

#include <cctype>
#include <cerrno>
#include <thread>

#include "framework/util/files.h"

namespace qz {
namespace {

using namespace std::chrono_literals;

constexpr auto kBusyPause = 1ms;
constexpr int kWriteRetries = 100;
constexpr int kWholeWriteRetries = 500;

constexpr std::pair<std::uint32_t, speed_t> kSpeeds[] = {
    {300, B300},       {600, B600},         {1200, B1200},      {2400, B2400},
    {4800, B4800},     {9600, B9600},       {19200, B19200},    {38400, B38400},
    {57600, B57600},   {115200, B115200},   {230400, B230400},  {460800, B460800},
    {921600, B921600}, {1500000, B1500000}, {3000000, B3000000}};

std::optional<tcflag_t> character_format(const UartSettings& settings) {
  const int parity = std::tolower(settings.parity);
  if (settings.data_bits != 7 && settings.data_bits != 8) return std::nullopt;
  if (settings.stop_bits != 1 && settings.stop_bits != 2) return std::nullopt;
  if (parity != 'n' && parity != 'e' && parity != 'o') return std::nullopt;
  return (settings.data_bits == 7 ? CS7 : CS8) | (settings.stop_bits == 2 ? CSTOPB : 0) |
         (parity != 'n' ? PARENB : 0) | (parity == 'o' ? PARODD : 0);
}

bool worth_retrying() { return errno == EAGAIN || errno == EINTR; }

std::optional<std::size_t> write_once(const UniqueFd& port, ByteView bytes, int retries) {
  for (;; --retries) {
    const ssize_t count = ::write(port.get(), bytes.data(), bytes.size());
    if (count >= 0) return count;
    if (!worth_retrying() || retries == 0) return std::nullopt;
    std::this_thread::sleep_for(kBusyPause);
  }
}

}  // namespace

Result hal_uart_open(const std::filesystem::path& node, UartMode mode, UniqueFd& port) {
  // Never blocking at first: open would wait for a carrier.
  UniqueFd opened = open_file(node, O_RDWR | O_NOCTTY | O_NONBLOCK);
  if (!opened) return kErrUartOpen;
  if (mode == UartMode::kBlocking && ::fcntl(opened.get(), F_SETFL, 0) != 0) return kErrUartOpen;
  port = std::move(opened);
  return kOk;
}

Result hal_uart_option_set(const UniqueFd& port, const UartSettings& settings) {
  termios line{};
  if (::tcgetattr(port.get(), &line) != 0) return kErrUartGetAttributes;
  for (const auto& [baud, speed] : kSpeeds) {
    if (baud == settings.baud && ::cfsetspeed(&line, speed) != 0) return kErrUartSpeed;
  }
  const auto format = character_format(settings);
  if (!format) return kErrUartSettings;

  ::cfmakeraw(&line);
  line.c_iflag &= ~(IXOFF | IXANY | INPCK);
  if (*format & PARENB) line.c_iflag |= INPCK;
  line.c_cflag &= ~(CSIZE | CSTOPB | PARENB | PARODD | CRTSCTS);
  line.c_cflag |= *format | CLOCAL | CREAD;
  line.c_cc[VMIN] = 0;
  line.c_cc[VTIME] = 0;
  return ::tcsetattr(port.get(), TCSANOW, &line) == 0 ? kOk : kErrUartSettings;
}

void hal_uart_flush(const UniqueFd& port) { ::tcflush(port.get(), TCIOFLUSH); }

std::optional<std::size_t> hal_uart_read(const UniqueFd& port, std::span<std::uint8_t> buffer) {
  const ssize_t count = ::read(port.get(), buffer.data(), buffer.size());
  if (count >= 0) return count;
  return worth_retrying() ? std::optional<std::size_t>(0) : std::nullopt;
}

std::optional<std::size_t> hal_uart_read_outtime(const UniqueFd& port,
                                                 std::span<std::uint8_t> buffer,
                                                 std::chrono::milliseconds budget) {
  using Clock = std::chrono::steady_clock;
  const auto deadline = Clock::now() + budget;
  std::size_t filled = 0;
  while (true) {
    const auto count = hal_uart_read(port, buffer.subspan(filled));
    if (!count) return filled > 0 ? std::optional(filled) : std::nullopt;
    filled += *count;
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
    if (filled == buffer.size() || left <= 0ms) return filled;
    pollfd readable{.fd = port.get(), .events = POLLIN};
    ::poll(&readable, 1, static_cast<int>(left.count()));
  }
}

std::optional<std::size_t> hal_uart_write(const UniqueFd& port, ByteView bytes) {
  return write_once(port, bytes, kWriteRetries);
}

std::optional<std::size_t> hal_uart_write_retry(const UniqueFd& port, ByteView bytes) {
  for (ByteView rest = bytes; !rest.empty();) {
    const auto count = write_once(port, rest, kWholeWriteRetries);
    if (count.value_or(0) == 0) return std::nullopt;
    rest = rest.subspan(*count);
  }
  return bytes.size();
}

}  // namespace qz
