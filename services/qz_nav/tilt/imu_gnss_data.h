#pragma once

#include <cstddef>
#include <cstdint>

namespace qz::nav {

// One GNSS epoch as the tilt process pairs it with IMU samples. The first 136 bytes are what the
// tilt-measurement library takes as its GNSS block; from `week` on, the fields mirror the position
// solution from its week onwards and then the velocity solution.
struct IMU_GNSS_DATA_STRUCT {
  double gpstime = 0;  // seconds of week
  std::uint32_t gpsweek = 0;
  std::uint8_t reserved0[4]{};
  double blh[3]{};        // latitude, longitude (rad), height (m)
  double vel_enu[3]{};    // m/s
  double pos_sigma[3]{};  // north, east, up, m
  double vel_sigma[3]{};  // north, east, up, m/s
  std::uint32_t st = 0;
  std::uint32_t satellites_used = 0;
  double hdop = 0;
  double spare = 0;

  std::uint32_t week = 0;
  std::uint8_t reserved1[4]{};
  double second_of_week = 0;
  std::uint32_t p_sol_stat = 0;
  std::uint32_t pos_type = 0;
  double lat = 0;  // degrees
  double lon = 0;
  double hgt = 0;  // m
  float undulation = 0;
  std::uint32_t datum_id = 0;
  float lat_dev = 0;
  float lon_dev = 0;
  float hgt_dev = 0;
  float diff_age = 0;
  float sol_age = 0;
  std::uint8_t SVs = 0;
  std::uint8_t solnSVs = 0;
  std::uint8_t reserved2[2]{};
  std::uint32_t v_sol_stat = 0;
  std::uint32_t vel_type = 0;
  float latency = 0;
  float age = 0;
  double hor_spd = 0;
  double trk_gnd = 0;
  double vert_spd = 0;
};
static_assert(sizeof(IMU_GNSS_DATA_STRUCT) == 256);
static_assert(offsetof(IMU_GNSS_DATA_STRUCT, st) == 112);
static_assert(offsetof(IMU_GNSS_DATA_STRUCT, week) == 136);
static_assert(offsetof(IMU_GNSS_DATA_STRUCT, lat) == 160);
static_assert(offsetof(IMU_GNSS_DATA_STRUCT, lat_dev) == 192);
static_assert(offsetof(IMU_GNSS_DATA_STRUCT, v_sol_stat) == 216);
static_assert(offsetof(IMU_GNSS_DATA_STRUCT, hor_spd) == 232);

// The bytes of the record that the tilt-measurement library takes.
inline constexpr std::size_t kLibraryGnssBytes = 136;

}  // namespace qz::nav
