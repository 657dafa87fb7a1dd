// The N4 receive steps and splitters.
#include <array>
#include <cerrno>

#include "libs/gnss/core/log.h"
#include "libs/gnss/core/nmea.h"
#include "libs/gnss/core/rtcm.h"
#include "libs/gnss/core/serial.h"
#include "libs/gnss/drivers/unicore_n4/driver_state.h"
#include "libs/gnss/drivers/unicore_n4/unicore_n4.h"

namespace qz::gnss {
namespace {

constexpr int kReadsPerStep = 10;
constexpr int kReadBytes = 6144;
constexpr long kClearSilenceMs = 3000;

constexpr SplitRule kRules[] = {
    bytes_rule(0xAA, 0x44, 0xB5, unicore_n4_prc_binary),
    text_rule("$GP", common_prc_nmea),
    text_rule("$GL", common_prc_nmea),
    text_rule("$GA", common_prc_nmea),
    text_rule("$GB", common_prc_nmea),
    text_rule("$GQ", common_prc_nmea),
    text_rule("$GN", common_prc_nmea),
    text_rule("$BD", common_prc_nmea),
    text_rule("$co", common_prc_answer),
    first_byte_rule(0x66, common_prc_rtcm),
    first_byte_rule(0x59, common_prc_rtcm),
    bytes_rule(0x02, 0x00, 0x93, common_prc_cmr),
    bytes_rule(0x02, 0x00, 0x94, common_prc_cmr),
    bytes_rule(0x02, 0x00, 0x98, common_prc_cmr),
    {{0xD3, 0x00, 0x00}, {0xFF, 0xFC, 0x00}, common_prc_rtcmv3},
};
constexpr SplitterTable kSplitter{kRules, OEM_TYPE_UNICORE};

long elapsed_ms(const timespec& since) {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return (now.tv_sec - since.tv_sec) * 1000 + (now.tv_nsec - since.tv_nsec) / 1000000;
}

// Notes the empty reads of the second port; a long silence moves a requested clear on.
void note_empty_read(N4State& state) {
  if (!state.silent) {
    state.silent = true;
    clock_gettime(CLOCK_MONOTONIC, &state.silent_since);
    return;
  }
  if (elapsed_ms(state.silent_since) <= kClearSilenceMs) return;
  state.silent = false;
  std::uint32_t requested = CLEAN_EPH_STATUS_START;
  state.cleaneph.compare_exchange_strong(requested, CLEAN_EPH_STATUS_ING);
}

QZ_INT32 read_port(int fd, ReceiveBuffer* buffer, bool second) {
  if (fd <= 0 || buffer == nullptr) return 0;
  N4State& state = unicore_n4_state();
  std::array<std::uint8_t, kReadBytes> chunk;
  for (int i = 0; i < kReadsPerStep; ++i) {
    const int got = gnss_uart_read(fd, chunk.data(), kReadBytes);
    if (got > 0) {
      if (second) state.silent = false;
      buffer->receive(chunk.data(), static_cast<std::uint32_t>(got));
      continue;
    }
    if (got == 0 || errno == EAGAIN) {  // a non-blocking port with nothing waiting
      if (second) note_empty_read(state);
      return 0;
    }
    if (second && errno == EINTR) state.silent = false;
    GNSS_LOG(kLogDebug, "----->>read err, %d | %d \n", got, errno);
    return -1;
  }
  GNSS_LOG(kLogDebug, "out of read loop, data is too large\n");
  return 0;
}

}  // namespace

N4State& unicore_n4_state() {
  static N4State state;
  return state;
}

QZ_INT32 unicore_n4_set_data_recv() {
  return read_port(unicore_n4_state().fd_dat, library().primary.get(), false);
}

QZ_INT32 unicore_n4_set_data_recv2() {
  return read_port(unicore_n4_state().fd_vip, library().second.get(), true);
}

void gnss_data_process_unicore_n4_1() {
  if (library().primary) split_pass(*library().primary, kSplitter, GNSS_DATA_SOURCE__COMMON_COM);
}

void gnss_data_process_unicore_n4_2() {
  if (library().second) split_pass(*library().second, kSplitter, GNSS_DATA_SOURCE__VIP_COM);
}

void gnss_data_process_unicore_n4() {
  gnss_data_process_unicore_n4_1();
  gnss_data_process_unicore_n4_2();
}

}  // namespace qz::gnss
