#include "tools/qz_tsync/wake.h"

#include <cstdio>
#include <thread>

#include "framework/hal/uart/uart.h"
#include "framework/util/files.h"
#include "framework/util/text.h"

namespace qz::tsync {
namespace {

using namespace std::chrono_literals;

constexpr const char* kImuLine = "/dev/ttyS7";
constexpr const char* kCommandLine = "/dev/ttyS4";
constexpr std::uint32_t kImuBaud = 921600;

// The command that also resets the battery module before a firmware transfer.
constexpr std::uint8_t kResetCommand[] = {0xD5, 0xA5, 0x00, 0x00, 0x00, 0x10, 0x00, 0x00,
                                          0x00, 0x00, 0x00, 0x10, 0x9C, 0x60, 0x98, 0x04};
constexpr std::uint8_t kCancel[] = {0x18, 0x18};

// The descriptor is opened for this write only, as the line's owner may have it open too.
void write_line(const char* node, ByteView bytes, const UartSettings* settings = nullptr) {
  UniqueFd port;
  const bool written = hal_uart_open(node, UartMode::kNonBlocking, port) == kOk &&
                       (!settings || hal_uart_option_set(port, *settings) == kOk) &&
                       hal_uart_write_retry(port, bytes) == bytes.size();
  if (!written) std::printf("write %s failed!\n", node);
}

}  // namespace

void send_reset_and_cancel() {
  const UartSettings imu{.baud = kImuBaud};
  write_line(kImuLine, kResetCommand, &imu);
  std::this_thread::sleep_for(1s);
  for (int i = 0; i < 2; ++i) {
    write_line(kCommandLine, kCancel);
    std::this_thread::sleep_for(100ms);
  }
}

void show_wake_pattern() {
  constexpr int kChannels = 9;
  for (int channel = 0; channel < kChannels; ++channel) {
    const bool lit = channel % 3 == 2;
    const std::string node = format("/sys/class/leds/lp5569_%d/brightness", channel);
    if (!write_node(node, lit ? "255" : "0")) std::printf("set %s failed!\n", node.c_str());
  }
}

}  // namespace qz::tsync
