/*
 * Drains a serial port in bounded steps, passing each chunk to the receive buffer until a read
 * comes back empty, fails or the tenth one is done. With a watch, arriving data ends the silence
 * period and empty reads time it. A silence of over three seconds moves a pending ephemeris clear
 * from START to ING.
 */
#include "libs/gnss/drivers/unicore_common/receive.h"

#include <array>
#include <cerrno>

#include "libs/gnss/core/log.h"
#include "libs/gnss/core/serial.h"

namespace qz::gnss::unicore {
namespace {

constexpr int kReadsPerStep = 10;
constexpr int kReadBytes = 6144;
constexpr long kClearSilenceMs = 3000;

long elapsed_ms(const timespec& since) {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC_RAW, &now);
  return (now.tv_sec - since.tv_sec) * 1000 + (now.tv_nsec - since.tv_nsec) / 1000000;
}

void note_empty_read(SilenceWatch& watch, std::atomic<std::uint32_t>& cleaneph) {
  if (!watch.silent) {
    watch.silent = true;
    clock_gettime(CLOCK_MONOTONIC_RAW, &watch.since);
    return;
  }
  if (elapsed_ms(watch.since) <= kClearSilenceMs) return;
  // Ending the period here makes the next empty read start a new one, so the exchange runs at most
  // once per silence period.
  watch.silent = false;
  std::uint32_t requested = CLEAN_EPH_STATUS_START;
  // Replaces only START; a different status stays as it is.
  cleaneph.compare_exchange_strong(requested, CLEAN_EPH_STATUS_ING);
}

}  // namespace

QZ_INT32 read_port(int fd, ReceiveBuffer* buffer, ClosedPort closed, SilenceWatch* watch,
                   std::atomic<std::uint32_t>& cleaneph) {
  if ((fd <= 0 && closed == ClosedPort::kNothingToRead) || buffer == nullptr) return 0;
  std::array<std::uint8_t, kReadBytes> chunk;
  for (int i = 0; i < kReadsPerStep; ++i) {
    const int got = gnss_uart_read(fd, chunk.data(), kReadBytes);
    if (got > 0) {
      if (watch) watch->silent = false;
      buffer->receive(chunk.data(), static_cast<std::uint32_t>(got));
      continue;
    }
    if (got == 0 || errno == EAGAIN) {  // a non-blocking port with nothing waiting
      if (watch) note_empty_read(*watch, cleaneph);
      return 0;
    }
    if (watch && errno == EINTR) watch->silent = false;
    GNSS_LOG(kLogDebug, "----->>read err, %d | %d \n", got, errno);
    return -1;
  }
  GNSS_LOG(kLogDebug, "out of read loop, data is too large\n");
  return 0;
}

}  // namespace qz::gnss::unicore
