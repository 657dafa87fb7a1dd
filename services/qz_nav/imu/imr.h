#pragma once

// The messages of the IMU link and the records made from them (docs/microcontroller.md).

#include <array>
#include <optional>

#include "framework/util/bytes.h"
#include "messages/pipes.h"
#include "services/qz_nav/state/nav_state.h"
#include "services/qz_nav/state/week_time.h"

namespace qz::nav {

inline constexpr std::uint32_t kImrHeadCommand = 0x30;
inline constexpr std::uint32_t kImrDataCommand = 0x31;
inline constexpr std::size_t kImrHeaderBytes = 512;
inline constexpr std::size_t kImrRecordBytes = 32;

// Reads the two times that every sample carries, and gives that of the time base in use.
WeekTime read_sample_time(LittleEndianReader& in, TimedType type);

// How counts become physical values.
struct ImrHead {
  bool delta_theta = false;  // counts are increments per sample
  bool delta_velocity = false;
  double rate_hz = 0;
  double gyro_scale = 0;   // degrees (per second) per count
  double accel_scale = 0;  // metres per second (squared) per count
  double time_tag_bias_ms = 0;
};

struct ImrSample {
  std::uint16_t index = 0;
  WeekTime time;
  std::array<std::int32_t, 3> gyro{};
  std::array<std::int32_t, 3> accel{};
};

// A sample for the tilt process.
struct RTK_IMU_DATA_STRUCT {
  std::int32_t week = 0;
  double second_of_week = 0;
  std::array<double, 3> accel{};  // g
  std::array<double, 3> gyro{};   // degrees per second
};

struct ScaledSample {
  LIDAR_IMU_FIFO_STRUCT slam;
  RTK_IMU_DATA_STRUCT tilt;
};

// Nothing for a message that is too short or of the other kind.
std::optional<ByteView> header_of(ByteView payload);
std::optional<ImrSample> decode_sample(ByteView payload, TimedType type);

ImrHead decode_head(ByteView header);

// With the time as received; scale() takes the time-tag bias off.
std::array<std::uint8_t, kImrRecordBytes> file_record(const ImrSample& sample);
ScaledSample scale(const ImrSample& sample, const ImrHead& head);

}  // namespace qz::nav
