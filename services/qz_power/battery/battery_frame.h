#pragma once

// The frames of the battery pack and of the battery module (EM), which share one serial protocol:
// 3F 55, type, data of a length that the type fixes, CRC-8, type, 55 3F.

#include <array>
#include <optional>
#include <variant>

#include "framework/util/bytes.h"

namespace qz {

inline constexpr std::array<std::uint8_t, 3> kBatteryPoll = {0xA1, 0xA2, 0xA3};
inline constexpr std::array<std::uint8_t, 8> kBatteryShutdownFrame = {0x3F, 0x55, 'p',  0xAA,
                                                                      0x62, 'p',  0x55, 0x3F};

// Major, minor, patch.
using EmVersion = std::array<int, 3>;

struct PackData {
  std::uint8_t power_cmd = 0;
  std::array<std::uint16_t, 4> voltages{};    // of the cells, mV
  std::array<std::int8_t, 2> temperatures{};  // °C
  std::int32_t current = 0;                   // mA
  std::uint8_t soc = 0;                       // per cent
  std::uint16_t total_voltage = 0;            // 10 mV
  std::uint16_t fault_code = 0;
  std::uint16_t charge_discharge_count = 0;
  std::uint16_t full_capacity = 0;       // 10 mAh
  std::uint16_t remaining_capacity = 0;  // 10 mAh
  std::uint8_t soh = 0;                  // per cent
  std::uint8_t discharge_mos_status = 0;
  std::uint8_t charge_mos_status = 0;
};

struct ModuleData {
  static constexpr std::uint8_t kDirect = 1, kPowerDelivery = 2;

  std::uint8_t power_cmd = 0;
  std::uint8_t power_type = 0;
  std::uint16_t total_voltage = 0;  // 10 mV
  EmVersion version{};
};

struct KeyData {
  static constexpr std::uint8_t kNoKey = 0, kClick = 1, kLongPress = 2;
  static constexpr std::uint8_t kShutdown = 0, kPowerOn = 1;

  std::uint8_t key_cmd = 0;
  std::uint8_t power_cmd = 0;
};
struct PackKey : KeyData {};
struct ModuleKey : KeyData {};

using large_battery_frame = std::variant<PackData, PackKey, ModuleData, ModuleKey>;

// CRC-8/SMBUS.
std::uint8_t large_battery_crc8(ByteView bytes);

// Reassembles frames from the line. Damaged ones are dropped silently.
class BatteryFrameParser {
 public:
  // The frame that this byte completes.
  std::optional<large_battery_frame> large_battery_frame_check(std::uint8_t byte);

 private:
  static constexpr std::size_t kLongestFrame = 36;

  void restart_with(std::uint8_t byte);
  large_battery_frame decode() const;

  std::array<std::uint8_t, kLongestFrame> buffer_{};
  std::size_t length_ = 0;
};

}  // namespace qz
