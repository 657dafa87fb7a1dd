/*
 * Builds the receiver's binary logs: filler of a fixed length for the raw ones, and decodable
 * bodies made from a fix for the position ones. Each body goes through append_log, which adds the
 * header and the checksum. Several logs may share one buffer, one behind the other.
 */
#include "sim/devices/receiver/binary_logs.h"

#include <random>

#include "framework/util/checksum.h"
#include "sim/devices/common/gps_time.h"
#include "sim/devices/receiver/sentences.h"

namespace sim {
namespace {

using qz::Bytes;
using qz::LittleEndianWriter;

enum LogId : std::uint16_t { kDop = 173, kSatellites = 1042, kPosition = 2118 };

struct Constellation {
  std::uint32_t system;
  std::uint16_t first_prn;
};
// The PRNs of a constellation count up from its first one, so three satellites of system 1 are 38,
// 39 and 40.
constexpr Constellation kConstellations[] = {{0, 1}, {1, 38}, {5, 1}, {6, 1}};

// `kind` is the third sync byte, by which a decoder knows the family of logs.
void append_log(Bytes& out, std::uint8_t kind, std::uint16_t id, GpsInstant time,
                const Bytes& body) {
  // The buffer may already hold other logs, so the start is kept and the checksum covers this log
  // alone, from its first sync byte to the end of its body.
  const std::size_t start = out.size();
  LittleEndianWriter writer(out);
  writer.bytes(Bytes{0xAA, 0x44, kind, 0})
      .write<std::uint16_t>(id)
      .write<std::uint16_t>(body.size())
      .zeros(2)
      .write<std::uint16_t>(time.week)
      .write<std::uint32_t>(time.millisecond)
      .zeros(8)
      .bytes(body);
  writer.write<std::uint32_t>(qz::crc32_plain(qz::ByteView(out).subspan(start)));
}

Bytes satellites_body(const Constellation& constellation, int count) {
  Bytes body;
  LittleEndianWriter out(body);
  out.write<std::uint32_t>(constellation.system).write<std::uint32_t>(1).write<std::uint32_t>(1);
  out.write<std::uint32_t>(count);
  for (int i = 0; i < count; ++i) {
    out.zeros(2).write<std::uint16_t>(constellation.first_prn + i).zeros(4);
    // The angles depend on the index only: the third satellite, with i = 2, gets 30 and 58. They
    // are the same at every epoch.
    out.write<double>(20 + 5 * i).write<double>(29 * i).zeros(16);
  }
  return body;
}

Bytes dop_body(const GnssFix& fix, GpsInstant time) {
  Bytes body;
  LittleEndianWriter out(body);
  out.write<std::uint32_t>(time.millisecond);
  // Geometric, position, time, vertical, horizontal, north, east.
  for (const double factor : {2.3, 2.0, 1.1, 1.7, 1.0, 0.7, 0.7})
    out.write<float>(factor * fix.hdop);
  out.write<float>(10).zeros(6);
  return body;
}

// Maps GGA's fix quality to the position type of the binary log: RTK fixed (4) to 50, RTK float
// (5) to 34 and no fix to 0. Every other quality, such as 1 or 2, becomes 16.
std::uint32_t position_type(int gga_quality) {
  if (gga_quality == 4) return 50;
  if (gga_quality == 5) return 34;
  return gga_quality == 0 ? 0 : 16;
}

Bytes position_body(const GnssFix& fix) {
  constexpr std::int32_t kWgs84 = 61;
  Bytes body;
  LittleEndianWriter out(body);
  out.write<std::uint32_t>(0).write<std::uint32_t>(position_type(fix.quality));
  out.write<double>(fix.position.latitude).write<double>(fix.position.longitude);
  // The height goes out as two parts, the one above the geoid and the geoid's separation, which
  // add up to the fix's own height.
  out.write<double>(fix.position.height - kGeoidSeparation).write<float>(kGeoidSeparation);
  out.write<std::int32_t>(kWgs84).write<float>(0.01F).write<float>(0.01F).write<float>(0.02F);
  out.text("1", 4).write<float>(1).write<float>(0);
  out.write<std::uint8_t>(fix.satellites).write<std::uint8_t>(fix.satellites).zeros(6);
  // The velocity gets the same type as the position, so both lose their solution together when the
  // quality is 0.
  out.write<std::uint32_t>(0).write<std::uint32_t>(position_type(fix.quality)).zeros(8);
  out.write<double>(ground_speed(fix)).write<double>(course(fix)).write<double>(fix.velocity.z());
  out.write<float>(0.02F).write<float>(0.01F);
  return body;
}

}  // namespace

Bytes raw_log(std::string_view name, std::int64_t utc_ms) {
  // Any name other than RANGEB gives the short log with id 7, so a misspelt name is not noticed
  // here.
  const bool observations = name == "RANGEB";
  // The time is the seed, so the same name and time give the same bytes again.
  std::mt19937 random(utc_ms);
  Bytes body(observations ? 3000 : 224);
  // Seven bits, so that no sync sequence turns up inside.
  for (auto& byte : body) byte = random() & 0x7F;
  Bytes log;
  append_log(log, 0x13, observations ? 43 : 7, to_gps(utc_ms), body);
  return log;
}

Bytes position_logs(const GnssFix& fix, std::int64_t utc_ms) {
  constexpr std::uint8_t kKind = 0xB5;
  const GpsInstant time = to_gps(utc_ms);
  Bytes logs;
  // The logs come at different rates: at 1000 ms all three kinds are sent, at 400 ms the dilution
  // and the position, at 300 ms the position alone.
  if (utc_ms % 500 == 0) {
    // The division drops the remainder: of 30 satellites each of the four constellations gets 7,
    // and 28 are listed.
    const int each = fix.satellites / std::ssize(kConstellations);
    for (const Constellation& constellation : kConstellations) {
      append_log(logs, kKind, kSatellites, time, satellites_body(constellation, each));
    }
  }
  if (utc_ms % 200 == 0) append_log(logs, kKind, kDop, time, dop_body(fix, time));
  append_log(logs, kKind, kPosition, time, position_body(fix));
  return logs;
}

}  // namespace sim
