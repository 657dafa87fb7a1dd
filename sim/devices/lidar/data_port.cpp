/*
 * Turns the scene into lidar data packets and sends them over UDP in real time. Firings are
 * numbered from 1970, and the number alone gives both a packet's time and its angle, so turns stay
 * aligned with UTC. The send loop wakes about every 10 ms, takes up the current settings and sends
 * the firings that have come due.
 */
#include "sim/devices/lidar/data_port.h"

#include <netinet/in.h>
#include <sys/socket.h>

#include <cmath>
#include <numbers>

#include "framework/util/thread.h"
#include "framework/util/unique_fd.h"
#include "platform/lidar_decoder/corrections.h"
#include "platform/lidar_decoder/data_packet.h"
#include "sim/scene/lidar.h"

namespace sim {
namespace {

using namespace std::chrono_literals;

constexpr std::chrono::nanoseconds kTurn = 100ms;
// 600, from ten turns a second.
constexpr int kSpinRateRpm = 1min / kTurn;
constexpr auto kBatchPeriod = 10ms;
// Half a turn, or 50 ms of firings.
constexpr std::int64_t kMostFiringsPerBatch = kFiringsPerFrame / 2;

// Firings are counted from 1970.
std::int64_t firing_now() { return static_cast<std::int64_t>(utc_now() / kFiringPeriod); }

// Whole turns and the rest are scaled apart, because the full count times 100 ms in nanoseconds
// would overflow 64 bits. A firing halfway through a turn lies 50 ms after its start.
std::chrono::nanoseconds time_of(std::int64_t firing) {
  return firing / kFiringsPerFrame * kTurn + firing % kFiringsPerFrame * kTurn / kFiringsPerFrame;
}

hld::DataPacket packet_of(const Scene& scene, std::int64_t firing, double dirt) {
  const int in_turn = static_cast<int>(firing % kFiringsPerFrame);
  hld::DataPacket packet{.channel_count = static_cast<std::uint8_t>(scene.settings().rings),
                         .azimuth = in_turn * (hld::kAzimuthUnitsPerTurn / kFiringsPerFrame),
                         .time = time_of(firing),
                         .synchronised = true};
  const double time = std::chrono::duration<double>(packet.time).count();
  for (const LidarReturn& echo : lidar_firing(scene, time, in_turn)) {
    // A negative range becomes 0 before the conversion to unsigned units.
    const auto range = static_cast<std::uint16_t>(
        std::lround(std::max(0.0f, echo.range) / hld::kMetresPerRangeUnit));
    // Dirt covers the start of the turn: 0.25 blocks the first quarter of the firings on every
    // ring that has a return.
    const bool blocked = in_turn < dirt * kFiringsPerFrame;
    packet.returns[echo.ring] =
        blocked ? hld::Return{.blocked = true} : hld::Return{range, echo.intensity};
  }
  return packet;
}

// SO_BROADCAST is needed because the destination can be the broadcast address, which sendto would
// otherwise refuse. Binding to the interface sends the packets out there whatever the routes say.
qz::UniqueFd open_socket() {
  constexpr int kOn = 1;
  const std::string_view interface = qz::lidar::kInterface;
  qz::UniqueFd socket(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
  ::setsockopt(socket.get(), SOL_SOCKET, SO_BROADCAST, &kOn, sizeof kOn);
  ::setsockopt(socket.get(), SOL_SOCKET, SO_BINDTODEVICE, interface.data(), interface.size());
  return socket;
}

}  // namespace

std::string angle_correction_of(const Scene& scene) {
  hld::Corrections corrections;
  for (int ring = 0; ring < scene.settings().rings; ++ring) {
    const double elevation = channel_elevation(ring_channel(ring, scene.settings().rings));
    corrections.push_back({.elevation_deg = elevation * 180 / std::numbers::pi});
  }
  return hld::format_angle_correction(corrections);
}

void send_scene(Stage& stage, const LidarFirmware& firmware, Switches& switches,
                std::atomic<std::uint64_t>& packets_sent, const std::stop_token& stop) {
  const qz::UniqueFd socket = open_socket();
  // The zero of the packet times while the clock is not synchronised.
  const std::chrono::nanoseconds switched_on = time_of(firing_now());
  for (std::int64_t next = firing_now(); !stop.stop_requested();) {
    // A loop that is half a turn or more behind skips the sleep and catches up in batches of
    // limited size.
    if (firing_now() - next < kMostFiringsPerBatch) qz::sleep_unless_stopped(stop, kBatchPeriod);
    const std::int64_t end = std::min(firing_now(), next + kMostFiringsPerBatch);
    const qz::lidar::Configuration configuration = firmware.configuration();
    // Firings that fall in a silent spell are skipped, so they do not come out in a burst
    // afterwards.
    if (switches.flag("stall") || configuration.spin_rate_rpm != kSpinRateRpm) next = end;

    const Scene scene = stage.scene();
    const double dirt = firmware.detects_blockage() ? switches.number("dirt") : 0;
    const bool synchronised = configuration.clock_source == 0 && !switches.flag("no_sync");
    const sockaddr_in destination{.sin_family = AF_INET,
                                  .sin_port = htons(qz::lidar::kDataPort),
                                  .sin_addr = {htonl(configuration.destination)}};
    for (; next < end; ++next) {
      hld::DataPacket packet = packet_of(scene, next, dirt);
      // The count grows when a send succeeds, so a packet that fails leaves its number to the next
      // one and makes no gap.
      packet.sequence = static_cast<std::uint32_t>(packets_sent);
      packet.synchronised = synchronised;
      // Shifted after the returns are computed, since the scene needs the true UTC time.
      if (!synchronised) packet.time -= switched_on;
      const hld::Payload payload = hld::encode_packet(packet);
      packets_sent +=
          ::sendto(socket.get(), payload.data(), payload.size(), 0,
                   reinterpret_cast<const sockaddr*>(&destination), sizeof destination) > 0;
    }
  }
}

}  // namespace sim
