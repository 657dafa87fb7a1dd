// Tilt measurement with the scanner on a pole, and its calibration.
#pragma once

#include "messages/record.h"

namespace qz {

struct TILT_MEASURE_PARAM_STRUCT {
  std::int32_t data_divider{};
  std::uint8_t reserved0[4]{};
  double antena_height{};  // metres
  std::int32_t enable{};
  std::int32_t tilt_mode{};
  std::int32_t gnsstype{};
  std::uint8_t reserved1[4]{};
};
QZ_RECORD_SIZE(TILT_MEASURE_PARAM_STRUCT, 32);
QZ_FIELD_AT(TILT_MEASURE_PARAM_STRUCT, antena_height, 8);
QZ_FIELD_AT(TILT_MEASURE_PARAM_STRUCT, gnsstype, 24);

struct TILT_REPLY_STRUCT {
  double gpstime{};  // seconds of week
  std::int32_t week{};
  std::uint32_t tiltmeasure{};  // status word, 0 when all is well
  double lat_tilt{};
  double lon_tilt{};
  double alt_tilt{};
  double var_e{};
  double var_n{};
  double var_u{};
  double tilt_angle{};
  double direct_angle{};
  double var_tilt{};
  double var_dircect{};
  double lat_ant{};
  double lon_ant{};
  double alt_ant{};
  double pitch{};
  double roll{};
  double heading{};
  double LL{};
};
QZ_RECORD_SIZE(TILT_REPLY_STRUCT, 152);
QZ_FIELD_AT(TILT_REPLY_STRUCT, tiltmeasure, 12);
QZ_FIELD_AT(TILT_REPLY_STRUCT, tilt_angle, 64);
QZ_FIELD_AT(TILT_REPLY_STRUCT, pitch, 120);

// A level-table calibration fills only the result, the installation errors and the progress.
struct MSG_IMU_CALIB_STATUS {
  std::int32_t result{};  // 1 running, 0 finished and saved, 2 to 8 failed
  std::uint8_t reserved0[4]{};
  double install_err_x{};  // pitch, degrees
  double install_err_y{};  // roll, degrees
  double lat_rtk{};
  double lon_rtk{};
  double alt_rtk{};
  float px_cor{};
  float py_cor{};
  float pz_cor{};
  float titlt{};
  float accuracy{};
  float imu[7]{};
  std::uint32_t status{};
  std::uint16_t len{};
  std::uint8_t reserved1[2]{};
  float resdl{};  // progress, per cent
  std::uint8_t fixType{};
  std::uint8_t svnum{};
  std::uint8_t diff_age{};
  std::uint8_t reserved2{};
  std::int16_t inst_att{};
  std::int16_t gps_week_num{};
  float att[3]{};
  std::uint32_t ms_of_week{};
  std::uint8_t reserved3[4]{};
};
QZ_RECORD_SIZE(MSG_IMU_CALIB_STATUS, 136);
QZ_FIELD_AT(MSG_IMU_CALIB_STATUS, titlt, 60);
QZ_FIELD_AT(MSG_IMU_CALIB_STATUS, resdl, 104);
QZ_FIELD_AT(MSG_IMU_CALIB_STATUS, inst_att, 112);
QZ_FIELD_AT(MSG_IMU_CALIB_STATUS, ms_of_week, 128);

}  // namespace qz
