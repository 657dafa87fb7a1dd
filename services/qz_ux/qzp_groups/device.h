#pragma once

// What the command groups need of the rest of the service. The server gives them the real one;
// tests give them their own.

#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "framework/util/bytes.h"
#include "framework/util/result.h"
#include "messages/nav_ux_link.h"
#include "services/qz_ux/qzp/answer.h"
#include "services/qz_ux/settings/settings.h"

namespace qz::ux::qzp {

// What the device says about itself in answers.
struct DeviceFacts {
  std::string sn;
  std::string pn;
  std::string name;
  std::string firmware;  // "major.minor.patch", and ".build" unless the build is 0
  std::string firmware_date;
  std::string gnss_firmware;
  bool external_power = false;
  std::int8_t battery_level = 0;  // per cent, 0 when unknown
  bool only_beidou = false;
};

// The placeholder access point that the Wi-Fi group reports; never the device's own.
struct WifiPlaceholder {
  std::string ssid = "Q29-8155841";
  std::string password = "58203947";
};

class Device {
 public:
  virtual ~Device() = default;

  // Broadcast by message io; false when nothing could be sent.
  virtual bool send(ByteView frames, int io) = 0;
  // To the clients of the test-command port.
  virtual void send_to_test_port(ByteView text) = 0;
  // A frame to qz_nav, lost when the pipe is full.
  virtual void to_nav(NAV_UX_DATA_TYPE type, ByteView payload) = 0;

  virtual std::optional<std::int32_t> gnss_setting(GnssSetting setting) = 0;
  virtual void set_gnss_setting(GnssSetting setting, std::int32_t value) = 0;

  virtual DeviceFacts facts() = 0;
  virtual WifiPlaceholder wifi_placeholder() = 0;

  virtual void shutdown() = 0;
  virtual Result reboot(std::chrono::microseconds delay) = 0;

  // Packs and sends one answer, on transfer channel 0.
  void answer(const qz_cmd_one& answer, int io, std::size_t room = kAnswerRoom);
};

}  // namespace qz::ux::qzp
