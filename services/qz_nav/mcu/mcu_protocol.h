#pragma once

// The vocabulary of the microcontroller's command link (docs/microcontroller.md).

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "framework/util/bytes.h"
#include "framework/util/clock.h"
#include "framework/util/result.h"

namespace qz::nav {

enum class MCU_LINK_CMD : std::uint32_t {
  kHeartBeat = 1,
  kSetLeapSecond = 2,
  kReqLeapSecond = 3,
  kReqPointTime = 4,
  kSetTimedType = 5,
  kReqTimedType = 6,
  kSetImuParam = 7,
  kReqImuParam = 8,
  kSetEncParam = 9,
  kReqEncParam = 10,
  kSetMotorParam = 11,
  kReqMotorParam = 12,
  kProjectCtrl = 13,
  kLog = 14,
  kRmc = 15,
  kDeviceReset = 16,
  kTimeDiff = 17,
  kSpecialFunction = 18,
  kSetDeviceGnssMode = 21,
  kReqDeviceGnssMode = 22,
  kSetHostUtcTime = 23,
  kReqTimeSourceStatus = 24,
};

struct MCU_LINK_CMD_ITEM {
  // What the microcontroller sends under this command.
  enum class Reply { kResult, kValue, kUnsolicited };

  MCU_LINK_CMD command;
  const char* name;
  Reply reply;
  std::size_t min_bytes;
};

std::span<const MCU_LINK_CMD_ITEM> mcu_link_commands();
const MCU_LINK_CMD_ITEM& describe(MCU_LINK_CMD command);

// Sends one request and does not wait for its answer.
using McuSender = std::function<Result(MCU_LINK_CMD command, ByteView payload)>;

enum class ProjectCommand : std::uint8_t { kStart = 0, kStop = 1 };

struct mcu_heart_beat {
  std::string hardware_version;
  std::string software_version;
  std::uint8_t mcu_state = 0;
  std::uint8_t time_flags = 0;
  std::uint8_t imu_state = 0;
  std::int8_t imu_temperature_c = 0;
  std::uint8_t imu_present = 0;
  std::uint8_t imu_warnings = 0;
};

struct mcu_point_time {
  std::uint16_t type = 0;
  GpsTime time;  // with microseconds
};

struct mcu_imu_cfg {
  std::uint8_t type = 64;
  std::uint16_t frequency_hz = 500;
  std::string serial = "000000000";
  std::uint8_t index = 0;
};

struct mcu_time_source_status {
  std::uint8_t gnss_mode = 0;
  std::uint8_t current_source = 0;
  std::uint8_t real_time_ready = 0;
  std::uint32_t age_ms = 0;
};

// Fields that a short payload lacks read as zero.
mcu_heart_beat decode_heart_beat(ByteView payload);
mcu_point_time decode_point_time(ByteView payload);
mcu_imu_cfg decode_imu_cfg(ByteView payload);
mcu_time_source_status decode_time_source_status(ByteView payload);

Bytes encode(const mcu_imu_cfg& config);
Bytes encode_host_utc_time(const CalendarTime& utc);  // sub_second in milliseconds

template <typename Number>
std::array<std::uint8_t, sizeof(Number)> encode_value(Number value) {
  std::array<std::uint8_t, sizeof(Number)> payload;
  store_le<Number>(payload.data(), value);
  return payload;
}

// The UTC time of a sentence with all of its 13 fields filled. Status and checksum are ignored.
std::optional<CalendarTime> parse_rmc_time(std::string_view sentence);

}  // namespace qz::nav
