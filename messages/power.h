// What the power service tells the others.
#pragma once

#include "messages/record.h"

namespace qz {

enum class PowerSupply : std::uint8_t {
  kUnknown = 0,
  kLargeBattery = 1,
  kExternalDirect = 2,
  kExternalPd = 3,
  kCapacity = 4,  // never sent: what a reader makes of a non-zero count_down
};

inline constexpr std::uint32_t PWR_ERR_FAULT = 0x1;

struct PWR_NOTIFY_STRUCT {
  char version[20]{};
  std::uint8_t valid{};
  std::uint8_t reserved0[3]{};
  std::uint32_t processErrcode{};
  std::uint8_t reserved1[4]{};
  std::int8_t battery_level{};  // per cent
  std::uint8_t reserved2{};
  PowerSupply power_supply{};
  std::uint8_t count_down{};
  std::int32_t current{};   // mA
  std::uint32_t voltage{};  // mV
  std::int32_t spare[3]{};  // left zero; the factory test prints them
  std::uint8_t soh{};       // state of health, per cent
  std::uint8_t reserved3{};
  std::uint16_t cycle_count{};
  std::uint16_t full_capacity{};  // mAh
  std::uint8_t reserved4[22]{};
};
QZ_RECORD_SIZE(PWR_NOTIFY_STRUCT, 84);
QZ_FIELD_AT(PWR_NOTIFY_STRUCT, processErrcode, 24);
QZ_FIELD_AT(PWR_NOTIFY_STRUCT, battery_level, 32);
QZ_FIELD_AT(PWR_NOTIFY_STRUCT, current, 36);
QZ_FIELD_AT(PWR_NOTIFY_STRUCT, soh, 56);
QZ_FIELD_AT(PWR_NOTIFY_STRUCT, full_capacity, 60);

enum class PowerKey : std::uint8_t { kNone = 0, kClick = 1, kLongPress = 2 };

// What is working again after a battery swap.
enum class BatterySwapReady : std::uint8_t { kLaser = 1, kSlam = 2 };

}  // namespace qz
