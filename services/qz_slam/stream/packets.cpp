#include "services/qz_slam/stream/packets.h"

#include <cmath>
#include <limits>
#include <numeric>

namespace qz::laser {
namespace {

struct PacketKind {
  std::uint16_t length;
  std::uint8_t type;
  std::uint8_t subtype;
};

constexpr PacketKind kPosePacket{113, 0xf0, 0x01};
constexpr PacketKind kPointPacket{1079, 0xe0, 0x00};
constexpr std::uint8_t kSync[] = {0xaa, 0x55};
constexpr double kMicrosecondsPerSecond = 1e6;
constexpr double kMillimetresPerMetre = 1e3;

Bytes begin_packet(const PacketKind& kind, std::uint16_t sequence) {
  Bytes packet;
  packet.reserve(kind.length);
  LittleEndianWriter(packet)
      .bytes(kSync)
      .write<std::uint16_t>(kind.length)
      .zeros(2)
      .write<std::uint8_t>(kind.type)
      .write<std::uint8_t>(kind.subtype)
      .write<std::uint16_t>(sequence);
  return packet;
}

void end_packet(const PacketKind& kind, Bytes& packet) {
  packet.resize(kind.length - sizeof(std::uint16_t));
  const unsigned sum = std::accumulate(packet.begin(), packet.end(), 0u);
  LittleEndianWriter(packet).write<std::uint16_t>(static_cast<std::uint16_t>(sum));
}

// Towards zero. What does not fit becomes the nearest value that does.
template <typename Integer>
Integer truncated(double value) {
  using Limits = std::numeric_limits<Integer>;
  if (std::isnan(value)) return 0;
  return static_cast<Integer>(std::clamp<double>(value, Limits::min(), Limits::max()));
}

}  // namespace

laserSlamUxOutData ux_record(const laserSlamPosData& pose) {
  const auto f = [](double value) { return static_cast<float>(value); };
  return {f(pose.mileage), f(pose.speed), f(pose.x),     f(pose.y),
          f(pose.z),       f(pose.roll),  f(pose.pitch), f(pose.yaw)};
}

Bytes laserSlamPosPacket(const laserSlamPosData& pose, std::uint16_t sequence) {
  const laserSlamUxOutData reduced = ux_record(pose);
  Bytes packet = begin_packet(kPosePacket, sequence);
  LittleEndianWriter writer(packet);
  writer.write<double>(pose.time).zeros(3 * sizeof(double));
  for (const float angle : {reduced.roll, reduced.pitch, reduced.yaw}) writer.write<double>(angle);
  for (const double value : {pose.x, pose.y, pose.z, pose.mileage, pose.speed}) {
    writer.write<double>(value);
  }
  end_packet(kPosePacket, packet);
  return packet;
}

Bytes laserSlamLasPacket(std::span<const laserSlamLasData, kPointsPerPacket> points,
                         std::uint16_t sequence) {
  const auto base_x = truncated<std::int32_t>(points[0].x);
  const auto base_y = truncated<std::int32_t>(points[0].y);
  const auto base_time = truncated<std::uint32_t>(points[0].time);
  Bytes packet = begin_packet(kPointPacket, sequence);
  LittleEndianWriter writer(packet);
  writer.zeros(1).write<std::int32_t>(base_x).write<std::int32_t>(base_y).write<std::int32_t>(0);
  writer.write<std::uint32_t>(base_time);
  for (const laserSlamLasData& point : points) {
    for (const double value :
         {(point.time - base_time) * kMicrosecondsPerSecond,
          (point.x - base_x) * kMillimetresPerMetre, (point.y - base_y) * kMillimetresPerMetre,
          point.z * kMillimetresPerMetre}) {
      writer.write<std::int32_t>(truncated<std::int32_t>(value));
    }
    writer.write<std::uint16_t>(point.intensity)
        .bytes(std::array{point.red, point.green, point.blue});
  }
  end_packet(kPointPacket, packet);
  return packet;
}

}  // namespace qz::laser
