/*
 * Sends the scene's IMU as a stream of binary samples, one for every 2 ms, and returns a header
 * with their scale factors on request. Each step serves the line first and then sends all samples
 * that have come due, each stamped with both clocks.
 */
#include "sim/devices/mcu/imu_port.h"

#include <numbers>

#include "sim/devices/mcu/time_bases.h"

namespace sim {
namespace {

constexpr std::uint32_t kHeaderRequest = 0x30;
constexpr std::uint32_t kSample = 0x31;
constexpr std::size_t kHeaderBytes = 512;
constexpr std::int64_t kPeriodMs = 2;
// The counts travel as 32-bit integers, so this scale reaches about 2147 degrees per second either
// way. A rate of 1 rad/s, or 57.29578 degrees per second, becomes 57295780 counts.
constexpr double kDegreesPerSecondPerCount = 1e-6;
// At this scale 9.8 m/s² becomes 98000000 counts, and the range ends near 214 m/s².
constexpr double kMetresPerSecond2PerCount = 1e-7;

qz::Bytes header_message() {
  qz::Bytes message;
  qz::LittleEndianWriter(message)
      .write<std::uint8_t>(0)
      .text("$IMURAW", 8)
      .write<std::uint8_t>(0)  // little-endian
      .write<double>(8.8)      // version of the format
      .write<std::int32_t>(0)  // rates, not angle increments
      .write<std::int32_t>(0)  // accelerations, not velocity increments
      .write<double>(1 / kImuPeriod)
      .write<double>(kDegreesPerSecondPerCount)
      .write<double>(kMetresPerSecond2PerCount)
      .write<std::int32_t>(2)  // GPS time
      .write<std::int32_t>(2)  // already corrected for the clock's error
      .write<double>(0)        // time-tag bias
      .text("simulated", 32);
  // Zeros fill the header up to its fixed size, behind the one byte that precedes it: 513 bytes in
  // all.
  message.resize(1 + kHeaderBytes);
  return message;
}

}  // namespace

// The count of periods comes from kImuPeriod and is turned into milliseconds with kPeriodMs, so
// the two must describe the same period.
ImuPort::ImuPort(Switches& switches, Stage& stage)
    : switches_(switches),
      stage_(stage),
      line_("/dev/ttyS7", switches, "ttyS7"),
      next_sample_ms_(static_cast<std::int64_t>(utc_now() / kImuPeriod) * kPeriodMs) {}

void ImuPort::step() {
  const bool silent = switches_.flag("imu_silent");
  line_.receive(std::chrono::milliseconds(kPeriodMs), [&](const qz::Bsp_Frame& request) {
    if (request.command != kHeaderRequest || silent) return;
    const qz::Bytes header = header_message();
    line_.answer(request, header);
    record("mcu.headers", qz::chars_of(header).substr(1));
  });

  // One copy of the scene serves the whole batch, so a change of scene shows from the next step
  // on.
  const Scene scene = stage_.scene();
  std::string sent;
  // The end is fixed once, before the first sample, so slow sending cannot keep this loop running;
  // what comes due meanwhile waits for the next step.
  for (const double now_ms = utc_now() * 1000; next_sample_ms_ <= now_ms;
       next_sample_ms_ += kPeriodMs) {
    // The sample is built even when the port is silent, because that advances index_. Silence and
    // lost messages therefore appear to the host as gaps in the index.
    const qz::Bytes sample = sample_at(scene, next_sample_ms_);
    if (silent || !line_.tell(kSample, sample)) continue;
    sent += qz::chars_of(sample);
    ++samples_sent_;
  }
  if (!sent.empty() && switches_.flag("record")) record("mcu.samples", sent);
}

qz::Bytes ImuPort::sample_at(const Scene& scene, std::int64_t utc_ms) {
  const ImuSample imu = scene.imu(utc_ms / 1000.0);
  const TimeBases time(utc_ms, switches_);
  qz::Bytes message;
  qz::LittleEndianWriter out(message);
  // The index wraps from 65535 to 0. A message has 3 bytes here, 24 for the two instants and 24
  // for the six readings, 51 in all.
  out.write<std::uint8_t>(1).write<std::uint16_t>(index_++);
  for (const GpsInstant instant : {time.real, time.fake}) {
    out.write<std::uint32_t>(instant.week).write<double>(instant.second());
  }
  for (const double rate : imu.gyr) {
    out.write<std::int32_t>(std::lround(rate * 180 / std::numbers::pi / kDegreesPerSecondPerCount));
  }
  for (const double force : imu.acc) {
    out.write<std::int32_t>(std::lround(force / kMetresPerSecond2PerCount));
  }
  return message;
}

}  // namespace sim
