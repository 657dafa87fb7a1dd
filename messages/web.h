// Commands of the web configuration API to the other services, and their answers.
#pragma once

#include "messages/record.h"

namespace qz {

// qz_nav answers 2 to 4, qz_ux the others.
enum WebCommand : std::int32_t {
  WEB_CMD_REBOOT = 1,
  WEB_CMD_IMU_CALIB_MODE = 2,
  WEB_CMD_SAVE_IMU_DATA = 3,
  WEB_CMD_SAVE_IMU_LOG = 4,
  WEB_CMD_GET_WIFI_INFO = 5,
  WEB_CMD_SET_WIFI_PARAM = 6,
};

struct WEB_CMD_STRUCT {
  WebCommand command{};
  std::uint8_t value{};  // calibration mode, enable flag or Wi-Fi mode
  std::uint8_t reserved0[3]{};
  std::int32_t channel{};
  std::uint8_t reserved1[504]{};
};
QZ_RECORD_SIZE(WEB_CMD_STRUCT, 516);
QZ_FIELD_AT(WEB_CMD_STRUCT, channel, 8);

struct WEB_CMD_ACK_STRUCT {
  WebCommand command{};
  std::uint8_t reserved0[4]{};
  std::int32_t result{};  // a result code; for WEB_CMD_GET_WIFI_INFO the access point's channel
  std::uint8_t mode{};    // 1 when the user has fixed the channel
  char ssid[32]{};        // may be unterminated
  std::uint8_t reserved1[19]{};
};
QZ_RECORD_SIZE(WEB_CMD_ACK_STRUCT, 64);
QZ_FIELD_AT(WEB_CMD_ACK_STRUCT, result, 8);
QZ_FIELD_AT(WEB_CMD_ACK_STRUCT, ssid, 13);

}  // namespace qz
