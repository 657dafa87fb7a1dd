/*
 * Turns a position into a five-character geohash and looks for the longest cell in a binary map
 * that is a prefix of it. The position is checked first, then the map's header and size, and only
 * then are the records walked. The variant for the device reads its map file again at every call
 * and turns each negative status into kErrFailed.
 */
#include "framework/hal/geofence/geofence.h"

#include <cmath>

#include "framework/log/log.h"
#include "framework/util/files.h"

namespace qz {
namespace {

constexpr std::string_view kMagic = "QZGF";
constexpr std::uint32_t kVersion = 1;
constexpr std::size_t kHashLength = 5;
constexpr std::size_t kCellBytes = 8;

// One axis of the cell, halved for every bit.
struct Interval {
  double low, high;

  bool halve_towards(double value) {
    const double middle = (low + high) / 2;
    // The middle belongs to the upper half: 0 in -90 to 90 gives bit 1 and leaves 0 to 90.
    const bool upper = value >= middle;
    (upper ? low : high) = middle;
    return upper;
  }
};

}  // namespace

std::string geohash5(double latitude_deg, double longitude_deg) {
  constexpr std::string_view kAlphabet = "0123456789bcdefghjkmnpqrstuvwxyz";
  constexpr int kBitsPerCharacter = 5;
  Interval latitude{-90, 90}, longitude{-180, 180};
  std::string hash;
  for (bool east_west = true; hash.size() < kHashLength;) {
    unsigned digit = 0;
    // The axis carries over between characters. As five is odd, the first character takes three
    // longitude bits and the second three latitude bits.
    for (int bit = 0; bit < kBitsPerCharacter; ++bit, east_west = !east_west) {
      digit = digit << 1 | (east_west ? longitude.halve_towards(longitude_deg)
                                      : latitude.halve_towards(latitude_deg));
    }
    hash += kAlphabet[digit];
  }
  return hash;
}

std::int32_t qz_geofence_status(ByteView map, double latitude_deg, double longitude_deg) {
  // The negated form also refuses NaN, for which both comparisons are false.
  if (!(std::abs(latitude_deg) <= 90 && std::abs(longitude_deg) <= 180)) {
    return kGeofenceBadPosition;
  }
  LittleEndianReader reader(map);
  const bool known =
      reader.text(kMagic.size()) == kMagic && reader.read<std::uint32_t>() == kVersion;
  const std::size_t cells = reader.read<std::uint32_t>();
  // Two cells need exactly 16 bytes after the 12-byte header; a map with bytes missing or left
  // over is refused.
  if (!known || !reader.ok() || reader.rest().size() != cells * kCellBytes) return kGeofenceBadMap;

  const std::string hash = geohash5(latitude_deg, longitude_deg);
  std::int32_t country = kGeofenceNoCountry;
  std::size_t longest_match = 0;
  for (std::size_t i = 0; i < cells; ++i) {
    const std::string_view cell = reader.text(kHashLength + 1);
    const auto code = reader.read<std::uint16_t>();
    // Order in the map does not matter for nested cells; of two equal cells the first one wins.
    if (cell.size() > longest_match && hash.starts_with(cell)) {
      longest_match = cell.size();
      country = code;
    }
  }
  return country;
}

Result safety_electronic_fence(std::int32_t& country, double latitude_deg, double longitude_deg) {
  const auto map = read_file(kGeofenceMapPath);
  if (!map) return kErrFailed;
  country = qz_geofence_status(bytes_of(*map), latitude_deg, longitude_deg);
  if (country >= 0) return kOk;
  QZ_LOG_WARN("geofence lookup failed, status %d", country);
  return kErrFailed;
}

}  // namespace qz
