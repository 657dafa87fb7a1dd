/*
 * Turns each packet's ranges into points and gathers them in frame_ until the azimuth wraps or the
 * time jumps. The constructor prepares one direction per beam, so a packet needs a single sine and
 * cosine to turn them all. add closes the old revolution through flush before it starts the next,
 * and flush calls back on the caller's thread. The callback gets a reference to frame_, which is
 * reused, so a receiver that keeps the frame must copy it.
 */
#include "platform/lidar_decoder/frame_assembler.h"

#include <cmath>
#include <numbers>

namespace hld {
namespace {

constexpr double kRadiansPerDegree = std::numbers::pi / 180;
constexpr double kRadiansPerAzimuthUnit = 2 * std::numbers::pi / kAzimuthUnitsPerTurn;
constexpr std::uint32_t kTenthOfATurn = kAzimuthUnitsPerTurn / 10;
// Shorter than a revolution at any spin rate, so no gap can join parts of two.
constexpr double kLongestGapSeconds = 0.04;

}  // namespace

FrameAssembler::FrameAssembler(const Corrections& corrections, FrameCallback on_frame)
    : on_frame_(std::move(on_frame)) {
  for (const ChannelCorrection& channel : corrections) {
    const double elevation = channel.elevation_deg * kRadiansPerDegree;
    const double azimuth = channel.azimuth_offset_deg * kRadiansPerDegree;
    // The ring is the index before sorting and has to be stored, as the sort below loses it.
    beams_.push_back({static_cast<std::uint16_t>(beams_.size()), channel.firing_delay_us * 1e-6,
                      static_cast<float>(std::cos(elevation) * std::cos(azimuth)),
                      static_cast<float>(std::cos(elevation) * std::sin(azimuth)),
                      static_cast<float>(std::sin(elevation))});
  }
  // Equal delays stay in ring order.
  std::ranges::stable_sort(beams_, {}, &Beam::delay);
}

void FrameAssembler::add(const DataPacket& packet) {
  const double time = std::chrono::duration<double>(packet.time).count();
  if (collecting_) {
    const double gap = time - frame_.end_time;
    // A step back of less than 40 ms is ignored; a larger one ends the revolution below.
    const bool repeated_or_late = gap <= 0 && gap > -kLongestGapSeconds;
    if (repeated_or_late) return;
    if (packet.azimuth <= last_azimuth_ || std::abs(gap) > kLongestGapSeconds) flush();
  }
  if (!collecting_) {
    collecting_ = true;
    first_azimuth_ = packet.azimuth;
    frame_.start_time = time;
    frame_.points.clear();
    count_ = {};
  }
  last_azimuth_ = packet.azimuth;
  frame_.end_time = time;
  append_points(packet, time);
}

void FrameAssembler::flush() {
  // The first azimuth must be under 360,000 units and the last at least 3,240,000.
  const bool whole = collecting_ && first_azimuth_ < kTenthOfATurn &&
                     last_azimuth_ >= kAzimuthUnitsPerTurn - kTenthOfATurn;
  collecting_ = false;
  if (!whole) return;
  // Comes before the callback, which may ask for the ratio, and before the increment, as the
  // number picks the slot.
  update_dirt_ratio();
  on_frame_(frame_);
  ++frame_.number;
}

void FrameAssembler::append_points(const DataPacket& packet, double time) {
  const auto cosine = static_cast<float>(std::cos(packet.azimuth * kRadiansPerAzimuthUnit));
  const auto sine = static_cast<float>(std::sin(packet.azimuth * kRadiansPerAzimuthUnit));
  for (const Beam& beam : beams_) {
    if (beam.ring >= packet.channel_count) continue;
    const Return& echo = packet.returns[beam.ring];
    // Counted before the filter, so beams without a return still weigh in the ratio.
    ++count_.fired;
    count_.blocked += echo.blocked;
    if (echo.blocked || echo.range == 0) continue;
    const auto range = static_cast<float>(echo.range * kMetresPerRangeUnit);
    frame_.points.push_back({range * (beam.x * cosine - beam.y * sine),
                             range * (beam.x * sine + beam.y * cosine), range * beam.z,
                             static_cast<float>(echo.intensity), time + beam.delay, beam.ring});
  }
}

void FrameAssembler::update_dirt_ratio() {
  // Ten slots used in turn: revolution 10 replaces revolution 0.
  recent_counts_[frame_.number % recent_counts_.size()] = count_;
  BeamCount total;
  for (const BeamCount& count : recent_counts_) {
    total.fired += count.fired;
    total.blocked += count.blocked;
  }
  if (total.fired > 0) dirt_ratio_ = static_cast<double>(total.blocked) / total.fired;
}

}  // namespace hld
