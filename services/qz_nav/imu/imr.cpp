#include "services/qz_nav/imu/imr.h"

#include "framework/log/log.h"
#include "framework/util/clock.h"

namespace qz::nav {
namespace {

constexpr std::uint8_t kHeaderKind = 0;
constexpr double kPi = 3.141592653;
constexpr double kStandardGravity = 9.80665;

WeekTime without_bias(WeekTime time, double bias_ms) {
  time.second -= bias_ms * 0.001;
  if (!(time.second < 0)) return time;
  if (time.week != 0) return {time.week - 1, time.second + kSecondsPerWeek};
  QZ_LOG_ERROR("imu time error: invalid week (%u, %.6f), reset timestamp", time.week, time.second);
  return {};
}

}  // namespace

WeekTime read_sample_time(LittleEndianReader& in, TimedType type) {
  const WeekTime real{in.read<std::uint32_t>(), in.read<double>()};
  const WeekTime fake{in.read<std::uint32_t>(), in.read<double>()};
  return type == TimedType::kFake ? fake : real;
}

std::optional<ByteView> header_of(ByteView payload) {
  if (payload.size() < 1 + kImrHeaderBytes || payload[0] != kHeaderKind) return std::nullopt;
  return payload.subspan(1, kImrHeaderBytes);
}

std::optional<ImrSample> decode_sample(ByteView payload, TimedType type) {
  LittleEndianReader in(payload);
  const auto kind = in.read<std::uint8_t>();
  ImrSample sample{.index = in.read<std::uint16_t>(), .time = read_sample_time(in, type)};
  for (auto& count : sample.gyro) count = in.read<std::int32_t>();
  for (auto& count : sample.accel) count = in.read<std::int32_t>();
  return in.ok() && kind != kHeaderKind ? std::optional(sample) : std::nullopt;
}

ImrHead decode_head(ByteView header) {
  LittleEndianReader in(header);
  in.skip(17);  // signature, byte order, version
  ImrHead head{.delta_theta = in.read<std::int32_t>() != 0,
               .delta_velocity = in.read<std::int32_t>() != 0,
               .rate_hz = in.read<double>(),
               .gyro_scale = in.read<double>(),
               .accel_scale = in.read<double>()};
  in.skip(8);  // kind of time, kind of time tag
  head.time_tag_bias_ms = in.read<double>();
  return head;
}

std::array<std::uint8_t, kImrRecordBytes> file_record(const ImrSample& sample) {
  std::array<std::uint8_t, kImrRecordBytes> record;
  store_le<double>(&record[0], sample.time.second);
  for (std::size_t axis = 0; axis < 3; ++axis) {
    store_le<std::int32_t>(&record[8 + 4 * axis], sample.gyro[axis]);
    store_le<std::int32_t>(&record[20 + 4 * axis], sample.accel[axis]);
  }
  return record;
}

ScaledSample scale(const ImrSample& sample, const ImrHead& head) {
  const WeekTime time = without_bias(sample.time, head.time_tag_bias_ms);
  const auto week = static_cast<std::int32_t>(time.week);
  ScaledSample scaled{.slam = {.week = week, .second_of_week = time.second},
                      .tilt = {.week = week, .second_of_week = time.second}};
  const double gyro_rate = head.delta_theta ? head.rate_hz : 1;
  const double accel_rate = head.delta_velocity ? head.rate_hz : 1;
  for (std::size_t axis = 0; axis < 3; ++axis) {
    const double degrees = sample.gyro[axis] * head.gyro_scale;
    scaled.tilt.gyro[axis] = degrees * gyro_rate;
    scaled.slam.gyro[axis] = degrees / 180 * kPi * gyro_rate;
    scaled.slam.accel[axis] = sample.accel[axis] * head.accel_scale * accel_rate;
    scaled.tilt.accel[axis] = scaled.slam.accel[axis] / kStandardGravity;
  }
  return scaled;
}

}  // namespace qz::nav
