#pragma once

// Serial ports. A port is closed by destroying its descriptor.

#include <chrono>
#include <filesystem>
#include <optional>

#include "framework/util/bytes.h"
#include "framework/util/result.h"
#include "framework/util/unique_fd.h"

namespace qz {

inline constexpr Result kErrUartOpen = 0x020D0300;
inline constexpr Result kErrUartGetAttributes = 0x020D0301;
inline constexpr Result kErrUartSpeed = 0x020D0302;
inline constexpr Result kErrUartSettings = 0x020D0303;

enum class UartMode { kNonBlocking = 0, kBlocking = 1 };

struct UartSettings {
  std::uint32_t baud = 115200;
  std::uint8_t data_bits = 8;  // 7 or 8
  std::uint8_t stop_bits = 1;  // 1 or 2
  char parity = 'n';           // n, e or o in either case
};

// `port` is untouched on failure.
Result hal_uart_open(const std::filesystem::path& node, UartMode mode, UniqueFd& port);

// Raw mode without flow control. A rate that is not a standard one leaves the speed as it was.
Result hal_uart_option_set(const UniqueFd& port, const UartSettings& settings);

// Discards what has been received and not read, or written and not sent.
void hal_uart_flush(const UniqueFd& port);

// The functions below give a byte count, or nothing on an error.

// One read; 0 when nothing is waiting.
std::optional<std::size_t> hal_uart_read(const UniqueFd& port, std::span<std::uint8_t> buffer);

// Reads until the buffer is full or the time is spent.
std::optional<std::size_t> hal_uart_read_outtime(const UniqueFd& port,
                                                 std::span<std::uint8_t> buffer,
                                                 std::chrono::milliseconds budget);

// One write, which may be short. A busy port is tried for 100 ms.
std::optional<std::size_t> hal_uart_write(const UniqueFd& port, ByteView bytes);

// Writes everything, and fails after 500 ms without progress.
std::optional<std::size_t> hal_uart_write_retry(const UniqueFd& port, ByteView bytes);

}  // namespace qz
