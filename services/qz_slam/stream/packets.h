// The datagrams of the live stream (docs/live_stream.md).
#pragma once

#include <span>

#include "framework/util/bytes.h"
#include "messages/pipes.h"
#include "services/qz_slam/stream/records.h"

namespace qz::laser {

inline constexpr std::size_t kPointsPerPacket = 50;

Bytes laserSlamPosPacket(const laserSlamPosData& pose, std::uint16_t sequence);
Bytes laserSlamLasPacket(std::span<const laserSlamLasData, kPointsPerPacket> points,
                         std::uint16_t sequence);

laserSlamUxOutData ux_record(const laserSlamPosData& pose);

}  // namespace qz::laser
