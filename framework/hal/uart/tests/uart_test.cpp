#include "framework/hal/uart/uart.h"

#include <gtest/gtest.h>

#include <future>
#include <numeric>

#include "tests/support/serial_line.h"

namespace qz {
namespace {

using namespace std::chrono_literals;

class Uart : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(hal_uart_open("/dev/ttyS4", UartMode::kNonBlocking, port_), kOk);
    ASSERT_EQ(hal_uart_option_set(port_, {.baud = 921600}), kOk);
  }
  test::SerialLine line_{"/dev/ttyS4"};
  UniqueFd port_;
};

TEST_F(Uart, PassesEveryByteValueUnchanged) {
  Bytes all(256), received(256);
  std::iota(all.begin(), all.end(), 0);
  EXPECT_EQ(hal_uart_read(port_, received), 0u);
  EXPECT_EQ(hal_uart_read_outtime(port_, received, 5ms), 0u);

  line_.write(chars_of(all));
  EXPECT_EQ(hal_uart_read_outtime(port_, received, 30s), 256u);
  EXPECT_EQ(received, all);
  EXPECT_EQ(hal_uart_write(port_, all), 256u);
  EXPECT_EQ(line_.read(256), chars_of(all));
}

TEST_F(Uart, RefusesBadSettingsAndKeepsTheSpeedForAnUnknownRate) {
  EXPECT_EQ(hal_uart_open("/dev/ttyS9", UartMode::kBlocking, port_), kErrUartOpen);
  for (const UartSettings bad : {UartSettings{.data_bits = 6}, {.stop_bits = 0}, {.parity = 'x'}}) {
    EXPECT_EQ(hal_uart_option_set(port_, bad), kErrUartSettings);
  }
  EXPECT_EQ(hal_uart_option_set(port_, {.baud = 12345}), kOk);
  EXPECT_EQ(line_.speed(), speed_t{B921600});
}

TEST_F(Uart, WritesMoreThanTheLineBuffersButGivesUpWhenNobodyReads) {
  const Bytes block(200000, 'x');
  auto reader = std::async(std::launch::async, [&] { return line_.read(block.size()).size(); });
  EXPECT_EQ(hal_uart_write_retry(port_, block), block.size());
  EXPECT_EQ(reader.get(), block.size());
  EXPECT_EQ(hal_uart_write_retry(port_, block), std::nullopt);
}

}  // namespace
}  // namespace qz
