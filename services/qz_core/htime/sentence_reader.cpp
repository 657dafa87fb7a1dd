#include "services/qz_core/htime/sentence_reader.h"

#include "framework/hal/uart/uart.h"
#include "framework/log/log.h"
#include "framework/util/thread.h"

namespace qz::htime {
namespace {

constexpr const char* kSentencePort = "/dev/ttyS8";
constexpr UartSettings kSentenceLine{.baud = 9600};
constexpr std::chrono::milliseconds kReadPeriod{5};

}  // namespace

Result SentenceReader::gnss_app_init() {
  if (gnss_app_uart_init() != kOk) {
    QZ_LOG_ERROR("gnss_app_uart_init");
    return kErrFailed;
  }
  thread_ = start_thread("gnss_app_main", [this](std::stop_token stop) {
    while (sleep_unless_stopped(stop, kReadPeriod)) gnss_app_recv_parse();
  });
  return kOk;
}

Result SentenceReader::gnss_app_uart_init() {
  if (hal_uart_open(kSentencePort, UartMode::kNonBlocking, port_) != kOk) {
    QZ_LOG_ERROR("uart open error!");
    return kErrFailed;
  }
  if (hal_uart_option_set(port_, kSentenceLine) != kOk) {
    QZ_LOG_ERROR("uart set parm error!");
    return kErrFailed;
  }
  QZ_LOG_M("qz_htime", kInfo, "uart fd = %d", port_.get());
  return kOk;
}

void SentenceReader::gnss_app_recv_parse() {
  std::array<std::uint8_t, 256> buffer;
  const std::size_t count = hal_uart_read(port_, buffer).value_or(0);
  for (const char byte : chars_of(ByteView(buffer).first(count))) {
    if (!nmea_recv_frame(frame_, byte)) continue;
    QZ_LOG_M("qz_htime", kDebug, "nmea frame:%s", frame_.buffer.data());
    if (!nmea_tag_match(frame_.sentence(), "RMC")) continue;
    if (const auto time = nmea_rmc_get_time(frame_.sentence(), real_time_)) {
      time_ = static_cast<std::uint32_t>(*time);
    }
  }
}

}  // namespace qz::htime
