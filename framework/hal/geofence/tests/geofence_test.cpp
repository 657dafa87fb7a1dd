/*
 * Checks the geohash against known values and the lookup against a map of two nested cells, first
 * in memory and then through the device's path. The last test counts on there being no map at that
 * path when it starts.
 */
#include "framework/hal/geofence/geofence.h"

#include <gtest/gtest.h>

#include <cmath>

#include "tests/support/files.h"

namespace qz {
namespace {

// Northern Jutland lies in "u4", and in its part "u4pru".
Bytes small_map() {
  Bytes map;
  LittleEndianWriter writer(map);
  writer.text("QZGF", 4).write<std::uint32_t>(1).write<std::uint32_t>(2);
  // The longer cell comes first, so a lookup that simply took the last match would give 578 and
  // fail.
  writer.text("u4pru", 6).write<std::uint16_t>(208);
  writer.text("u4", 6).write<std::uint16_t>(578);
  return map;
}

TEST(Geofence, HashesAsPublished) {
  EXPECT_EQ(geohash5(57.64911, 10.40744), "u4pru");
  EXPECT_EQ(geohash5(42.605, -5.603), "ezs42");
}

TEST(Geofence, TheSmallestCellDecides) {
  const Bytes map = small_map();
  EXPECT_EQ(qz_geofence_status(map, 57.64911, 10.40744), 208);
  EXPECT_EQ(qz_geofence_status(map, 59.9, 10.7), 578);
  EXPECT_EQ(qz_geofence_status(map, 0, 0), kGeofenceNoCountry);
  EXPECT_EQ(qz_geofence_status(map, NAN, 0), kGeofenceBadPosition);
  // Every shortened map has to be refused, from the empty one to one that lacks a single byte.
  for (std::size_t size = 0; size < map.size(); ++size) {
    EXPECT_EQ(qz_geofence_status(ByteView(map).first(size), 59.9, 10.7), kGeofenceBadMap);
  }
}

TEST(Geofence, WithoutAMapTheCountryIsUntouched) {
  std::int32_t country = 7;
  EXPECT_EQ(safety_electronic_fence(country, 59.9, 10.7), kErrFailed);
  EXPECT_EQ(country, 7);
  test::write_file(kGeofenceMapPath, chars_of(small_map()));
  EXPECT_EQ(safety_electronic_fence(country, 59.9, 10.7), kOk);
  EXPECT_EQ(country, 578);
  EXPECT_EQ(safety_electronic_fence(country, 0, 0), kErrFailed);
  EXPECT_EQ(country, kGeofenceNoCountry);
}

}  // namespace
}  // namespace qz
