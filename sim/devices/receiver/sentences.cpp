/*
 * Writes the NMEA sentences of the receiver for one fix, chosen by name. Position, time and speed
 * come from the fix, while the satellites and the error estimates are fixed figures. Nearly every
 * sentence made here is a body that passes through sentence(), which frames it and adds the
 * checksum; GGA and RMC come ready from the scene's functions.
 */
#include "sim/devices/receiver/sentences.h"

#include <cmath>
#include <numbers>

#include "framework/util/clock.h"
#include "framework/util/nmea.h"
#include "framework/util/text.h"

namespace sim {
namespace {

using qz::format;

constexpr int kListedSatellites = 12;
constexpr int kSatellitesPerSentence = 4;

std::string sentence(const std::string& body) {
  // The checksum covers the body alone, without "$" and "*".
  return format("$%s*%02X\r\n", body.c_str(), qz::nmea_checksum(body));
}

std::string satellites_in_view() {
  std::string sentences;
  constexpr int kCount = kListedSatellites / kSatellitesPerSentence;
  // The PRN runs on across the sentences: three of them list 1 to 4, 5 to 8 and 9 to 12.
  for (int number = 1, prn = 1; number <= kCount; ++number) {
    std::string body = format("GPGSV,%d,%d,%d", kCount, number, kListedSatellites);
    for (int i = 0; i < kSatellitesPerSentence; ++i, ++prn) {
      // The formulas fit the field widths up to the last satellite: PRN 12 gives 75, 348 and 48.
      body += format(",%02d,%02d,%03d,%02d", prn, 15 + 5 * prn, 29 * prn, 36 + prn);
    }
    sentences += sentence(body);
  }
  return sentences;
}

std::string satellites_used(const GnssFix& fix) {
  std::string body = "GPGSA,A,3";
  for (int prn = 1; prn <= kListedSatellites; ++prn) body += format(",%02d", prn);
  // The factors 2, 1 and 1.7 agree with those for position, horizontal and vertical in the binary
  // dilution log, so both outputs tell the same story.
  return sentence(body + format(",%.1f,%.1f,%.1f", 2 * fix.hdop, fix.hdop, 1.7 * fix.hdop));
}

}  // namespace

double ground_speed(const GnssFix& fix) { return fix.velocity.head<2>().norm(); }

double course(const GnssFix& fix) {
  // With x as the first argument the angle is counted from the y axis towards x: a velocity of (1,
  // 0) gives 90, and (-1, 0) gives -90, which the next line turns into 270.
  const double degrees = std::atan2(fix.velocity.x(), fix.velocity.y()) * 180 / std::numbers::pi;
  return std::fmod(degrees + 360, 360);
}

std::optional<std::string> nmea_output(std::string_view name, const GnssFix& fix) {
  // GGA is built whatever the name, because other sentences copy their time and position fields
  // from it and so match it to the digit.
  const std::string gga = gga_sentence(fix);
  const auto field = [&](int index) {
    return std::string(*qz::nmea_get_field_with_index(gga, index));
  };
  const std::string time = field(0);

  if (name == "GGA") return gga;
  if (name == "RMC") return rmc_sentence(fix);
  if (name == "GSV") return satellites_in_view();
  if (name == "GSA") return satellites_used(fix);
  if (name == "GST") return sentence("GPGST," + time + ",0.01,0.01,0.01,0.0,0.01,0.01,0.02");
  if (name == "GBS") return sentence("GPGBS," + time + ",0.01,0.01,0.02,01,0.0,0.0,0.0");
  if (name == "GLL") {
    return sentence("GPGLL," + field(1) + ',' + field(2) + ',' + field(3) + ',' + field(4) + ',' +
                    time + ",A,D");
  }
  if (name == "ZDA") {
    const auto date = qz::format_utc_time("%d,%m,%Y", static_cast<std::int64_t>(fix.time));
    return sentence("GPZDA," + time + ',' + date + ",00,00");
  }
  if (name == "VTG") {
    const double km_per_hour = ground_speed(fix) * 3.6;
    // A speed of 10 m/s is 36 km/h, and divided by 1.852 it is 19.438 knots.
    return sentence(format("GPVTG,%.2f,T,%.2f,M,%.3f,N,%.3f,K,D", course(fix), course(fix),
                           km_per_hour / 1.852, km_per_hour));
  }
  // An unknown name is no error: the board then sends a raw binary log in its place.
  return std::nullopt;
}

}  // namespace sim
