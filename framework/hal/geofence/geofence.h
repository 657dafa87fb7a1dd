#pragma once

// The country that a position lies in, from a table of geohash cells (docs/geofence.md).

#include <cstdint>
#include <string>

#include "framework/util/bytes.h"
#include "framework/util/result.h"

namespace qz {

inline constexpr const char* kGeofenceMapPath = "/userconfig/geofence/map.bin";

inline constexpr std::int32_t kGeofenceNoCountry = -1;
inline constexpr std::int32_t kGeofenceBadMap = -2;
inline constexpr std::int32_t kGeofenceBadPosition = -3;

// The five characters that name the position's cell, about 5 km wide.
std::string geohash5(double latitude_deg, double longitude_deg);

// The ISO 3166-1 numeric code, or one of the negative values above.
std::int32_t qz_geofence_status(ByteView map, double latitude_deg, double longitude_deg);

// The same with the device's map; kErrFailed unless a country was found. Without a map, `country`
// is left as it is.
Result safety_electronic_fence(std::int32_t& country, double latitude_deg, double longitude_deg);

}  // namespace qz
