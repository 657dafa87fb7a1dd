#pragma once

// How a receiver board is wired and what it is to track.

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "framework/hal/uart/uart.h"

namespace qz::nav {

enum GnssType : std::uint32_t { GNSS_TYPE_UM980 = 0, GNSS_TYPE_M720 = 1 };

// The bits of navSysModel.
enum NavSystem : std::uint16_t {
  NAV_SYS_GPS = 0x01,
  NAV_SYS_BDS = 0x02,
  NAV_SYS_GLO = 0x04,
  NAV_SYS_GAL = 0x08,
  NAV_SYS_QZSS = 0x10,
};

enum GnssUartFunction : std::uint32_t {
  GNSS_UART_FUNC_CFG = 0x1,   // takes commands and answers them
  GNSS_UART_FUNC_RECV = 0x2,  // what arrives goes to the callback
  GNSS_UART_FUNC_SEND = 0x4,  // takes corrections and data requests
};

enum GnssUserItem : std::uint32_t {
  GNSS_USER_CFG_ANGLE_MASK = 0,   // degrees
  GNSS_USER_CFG_RTK_TIMEOUT = 1,  // seconds
  GNSS_USER_CFG_RESET_EPHEM = 2,
};

enum GnssRequest : std::uint32_t { GNSS_REQUEST_EPHEMERIS = 0 };

inline constexpr unsigned kReceiverComs = 3;

struct GnssPort {
  std::string node;
  std::uint32_t functions = 0;
  UartSettings uart;
  std::function<void(ByteView)> on_data;  // runs on the listen thread
};

struct ReceiverTiming {
  std::chrono::milliseconds boot{10000};
  std::chrono::milliseconds reply{3000};
  std::chrono::milliseconds quick_reply{1000};
};

struct GNSS_DRIVER_INIT_STRUCT {
  std::uint32_t type = GNSS_TYPE_M720;
  std::uint16_t navSysModel = 0;
  unsigned command_com = 0;  // the receiver's end of the command port: 0 is COM1
  std::string reset_node;
  std::string power_node;
  std::vector<GnssPort> ports;  // one to three
  ReceiverTiming timing;
};

}  // namespace qz::nav
