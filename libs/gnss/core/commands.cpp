#include "libs/gnss/core/commands.h"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "libs/gnss/core/buffer.h"
#include "libs/gnss/core/log.h"
#include "libs/gnss/core/serial.h"

namespace qz::gnss {
namespace {

constexpr std::size_t kCommandBytes = 1024;
constexpr int kReadBytes = 6144;
constexpr unsigned kResetPulseMs = 1000;

}  // namespace

bool send_command(int fd, const char* format, ...) {
  char text[kCommandBytes];
  va_list args;
  va_start(args, format);
  const int length = std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  if (length < 0 || static_cast<std::size_t>(length) >= sizeof text) return false;
  if (gnss_uart_write(fd, text, length) == length) return true;
  GNSS_LOG(kLogError, "write command [ %s ] err\n", text);
  return false;
}

QZ_INT32 rate_word(const RateWords& words, DAT_FRQ rate, char* out, std::size_t size) {
  if (out == nullptr) {
    GNSS_LOG(kLogError, "err param szfrq == null\n");
    return -1;
  }
  if (rate >= DAT_FRQ_END || words[rate] == nullptr) {
    GNSS_LOG(kLogError, "not support DAT_FRQ[%u]\n", rate);
    return -1;
  }
  std::snprintf(out, size, "%s", words[rate]);
  return 0;
}

bool send_lines(int fd, std::span<const char* const> lines, const char* port,
                OnFailure on_failure) {
  bool all_sent = true;
  for (const char* line : lines) {
    // The lines are the driver's own tables, each with one "%s".
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    if (!send_command(fd, line, port)) all_sent = false;
#pragma GCC diagnostic pop
    if (!all_sent && on_failure == OnFailure::kStop) break;
  }
  return all_sent;
}

QZ_INT32 write_pin(const char* path, bool high) {
  if (path == nullptr || path[0] == '\0') return -1;
  const int fd = ::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) {
    GNSS_LOG(kLogError, "open %s err: %s\n", path, std::strerror(errno));
    return -1;
  }
  const char* value = high ? "1\n" : "0\n";
  const bool written = ::write(fd, value, 2) == 2;
  const bool closed = ::close(fd) == 0;
  if (written && closed) return 0;
  GNSS_LOG(kLogError, "write %s err\n", path);
  return -1;
}

bool send_short_command(int fd, const char* format, va_list args) {
  char text[512];
  const int length = std::vsnprintf(text, sizeof text, format, args);
  if (length < 0 || static_cast<std::size_t>(length) >= sizeof text) return false;
  if (gnss_uart_write(fd, text, length) == length) return true;
  GNSS_LOG(kLogError, "uart_write err!\n");
  return false;
}

QZ_INT32 write_corrections(int fd, const QZ_INT8* data, QZ_INT32 length) {
  if (data == nullptr || length <= 0) return -1;
  if (gnss_uart_write(fd, data, length) != length) {
    GNSS_LOG(kLogError, "data write err\n");
    return -1;
  }
  return 0;
}

QZ_INT32 pulse_pin(const char* path) {
  const QZ_INT32 low = write_pin(path, false);
  gnss_sleep_ms(kResetPulseMs);
  const QZ_INT32 high = write_pin(path, true);
  return low == 0 && high == 0 ? 0 : -1;
}

bool reset_by_pins(const GNSS_BOARD_PORT_INFO& wiring, GNSS_RESET_TYPE type, QZ_INT32& result) {
  switch (type) {
    case GNSS_RESET_TYPE_POWER_ON:
      result = write_pin(wiring.powerpinpath, true);
      return true;
    case GNSS_RESET_TYPE_POWER_OFF:
      result = write_pin(wiring.powerpinpath, false);
      return true;
    case GNSS_RESET_TYPE_HARDWARE:
      result = pulse_pin(wiring.resetpinpath);
      return true;
    default:
      return false;
  }
}

const char* nmea_log_word(DAT_ID id) {
  switch (id) {
    case DAT_ID_GGA:
    case DAT_ID_QZPPP:
      return "gpgga";
    case DAT_ID_GSV:
      return "gpgsv";
    case DAT_ID_GSA:
      return "gpgsa";
    case DAT_ID_GST:
      return "gpgst";
    case DAT_ID_RMC:
      return "gprmc";
    case DAT_ID_GLL:
      return "gpgll";
    case DAT_ID_VTG:
      return "gpvtg";
    case DAT_ID_ZDA:
      return "gpzda";
    case DAT_ID_GRS:
      return "gpgrs";
    default:
      return nullptr;
  }
}

int open_port_at(const char* device, std::int32_t baud) {
  int fd = gnss_uart_open(device, 0);
  if (fd < 0) {
    GNSS_LOG(kLogError, "open uart err on: %d\n", fd);
    return fd;
  }
  if (const MW_RESULT result = gnss_uart_option_set(fd, baud, 8, 1, 'n'); result != MW_OK) {
    GNSS_LOG(kLogError, "uart_option_set on:%d\r\n", result);
    gnss_uart_close(&fd);
    return -1;
  }
  return fd;
}

QZ_INT32 read_into(int fd, ReceiveBuffer* buffer) {
  if (buffer == nullptr) return -1;
  std::array<std::uint8_t, kReadBytes> chunk;
  const int got = gnss_uart_read(fd, chunk.data(), kReadBytes);
  if (got > 0) {
    buffer->receive(chunk.data(), static_cast<std::uint32_t>(got));
    return 0;
  }
  if (got < 0 && errno != EAGAIN) GNSS_LOG(kLogDebug, "----->>read err, %d | %d \n", got, errno);
  return -1;
}

}  // namespace qz::gnss
