// The receiver's serial ports: raw 8-bit lines, reads with a time budget, writes that retry while
// the driver's queue is full.
#pragma once

#include <cstdint>

namespace qz::gnss {

enum MW_RESULT : std::int32_t {
  MW_OK,
  MW_FTP_CONFIG_FAIL,
  MW_FTP_START_FAIL,
  MW_FTP_LOGIN_LOG_OPEN,
  MW_PPPOE_START_FAIL,
  MW_UART_INVALID,
  MW_UART_OPEN_FAIL,
  MW_UART_GET_ATTR_FAIL,
  MW_UART_SPEED_SET_FAIL,
  MW_UART_ATTR_SET_FAIL,
  MW_NETWORK_INVALID,
  MW_NETWORK_ERROR,
  MW_NETWORK_CABLE_FAIL,
  MW_NETWORK_UNKNOW,
  MW_NETWORK_DHCP_FAIL,
  MW_KEY_OPEN_FAIL,
  MW_KEY_INIT_FAIL,
  MW_KEY_GET_FAIL,
  MW_LED_FLASH_FAIL,
  MW_LED_ON_FAIL,
  MW_LED_OFF_FAIL,
  MW_BT_UP_FAIL,
  MW_BT_DOWN_FAIL,
  MW_BT_GET_MAC_FAIL,
  MW_BT_SET_DISCOVER_FAIL,
  MW_BT_GET_CTL_FAIL,
  MW_BT_SET_NAME_FAIL,
  MW_BT_GET_NAME_FAIL,
  MW_BT_SET_PASSWD_FAIL,
  ERR_MW_BT_DEV_INVALID,
  ERR_MW_BT_DEV_OPEN_FAIL,
  ERR_MW_BT_INVALID_CTL,
  ERR_MW_BT_MAC_NO_SPACE,
  ERR_MW_BT_NAME_NO_SPACE,
  ERR_MW_BT_NAME_PARAM_INVALID,
  ERR_MW_BT_GET_DEVINFO_FAIL,
  MW_3G_CONNECT_FAIL,
  MW_3G_OPEN_DEV_FAIL,
  MW_3G_OPEN_FAIL,
  MW_3G_DISCONNECT_FAIL,
  MW_3G_NULL_POINT_FAIL,
  MW_3G_GET_STATUS_FAIL,
  MW_3G_SEND_CMD_FAIL,
  MW_GSENSOR_DATA_INVAILD,
  MW_GSENSOR_OPEN_FAIL,
  MW_ADC_INVALID,
  MW_ADC_OPEN_FAIL,
  MW_ADC_GET_FAIL,
  MW_WIFI_AUTH_FAIL,
  MW_WIFI_UNKNOW,
  MW_WIFI_INVALID,
  MW_WIFI_HOT_FAIL,
  MW_RADIO_OPEN_FAIL,
  MW_RADIO_CLOSE_FAIL,
  MW_RADIO_CONFIG_FAIL,
  MW_BEEP_ON_FAIL,
  MW_BEEP_OFF_FAIL,
  MW_BEEP_FLASH_FAIL,
};
static_assert(MW_BEEP_FLASH_FAIL == 57);

// Mode 0 opens non-blocking. The descriptor, or -1.
int gnss_uart_open(const char* path, std::int32_t mode);
int gnss_uart_block_mode(int fd, std::int32_t mode);
// Raw mode at `speed` baud; a speed the board's driver does not know leaves the speed alone.
MW_RESULT gnss_uart_option_set(int fd, std::int32_t speed, std::uint8_t bits, std::uint8_t stop,
                               char parity);
int gnss_uart_read(int fd, void* buffer, int size);
// Reads until `size` bytes came or the budget is spent: 50 ms pass after each read with data, 1 ms
// after each empty one. The bytes read.
int gnss_uart_read_outtime(int fd, void* buffer, int size, int budget_ms);
// Writes all `size` bytes, waiting 1 ms while the port is busy, at most 100 times in a row. The
// count written, or -1 when not all of it went out.
int gnss_uart_write(int fd, const void* buffer, int size);
int gnss_uart_close(int* fd);

// The library's waits go through here, so that a test can run them without waiting.
void gnss_sleep_ms(unsigned milliseconds);
void gnss_set_sleep_function(void (*sleep)(unsigned milliseconds));

}  // namespace qz::gnss
