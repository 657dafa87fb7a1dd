#pragma once

#include <array>
#include <cstdint>

namespace qz::tilt {

// The slots of the parameter file. The core uses WORKING_COUNT, SW_VERSION and those from
// PARM_VERIFY to CALIB_FLAG; the others, and the reserved gaps, are only carried along.
// clang-format off
enum configParameters {
  SW_VERSION, HW_VERSION,
  WORKING_COUNT,  // seconds of running
  BAUD_RATE, imu_orientation, auto_gyro_bias_delete, over_range_reset, no_movement_check_flag,
  GYRO_BIAS_X, GYRO_BIAS_Y, GYRO_BIAS_Z, CALIB_ROTATING_VEL, min_calib_temp, max_calib_temp,
  calib_end_temp, FLASH_WR_TEST, AAA, BBB, CCC, P_BMI_Acc_Range, P_BMI_Gyro_Range, IMU_ODR,
  LOW_POWER_MODE, IMUACC_MASK_BITS1_16, IMUGYRO_MASK_BITS1_16, STREAM_MODE, POINTS_EVERY_SCALE,
  SPI_I2C, ATT_SOURCE, CAN_ENABLE, I2C_ADDR, LP_CONFIG_REG, IMUACC_MASK_BITS17_32,
  IMUGYRO_MASK_BITS17_32, CAN_ODR, ACCEL_BIAS_X, ACCEL_BIAS_Y, ACCEL_BIAS_Z,

  PARM_VERIFY = 46,
  KF_GYROX_BIAS, KF_GYROY_BIAS, KF_GYROZ_BIAS,            // degrees/s
  KF_ACCX_BIAS, KF_ACCY_BIAS, KF_ACCZ_BIAS,               // milli-g
  INSTALL_ERR_ALPHA, INSTALL_ERR_BEAT, INSTALL_ERR_GAMA,  // roll and pitch, radians
  CALIB_FLAG,

  WHEEL_ATT_PARM_VERIFY = 95, WHEEL_BASE, LX, LY, LZ,
  GPS_IMU_PARM_VERIFY = 106, GPS_POS_X, GPS_POS_Y, GPS_POS_Z, GPS_DELAY_SEC, IMU_FILTER_DELAY_SEC,
  RTK_PROTOCOL, RTK_INST_ANGLE,
  SN0 = 123, SN1, SN2,
  flash_crc32,  // the file's last line
  CONFIG_NUM_PARAMS,
};
// clang-format on

// The core's persistent values. The file holds each slot's bit pattern as a decimal line, then a
// CRC of them.
class ParameterSet {
 public:
  static constexpr const char* kPath = "/data/app/conf/vtp_config_file.txt";
  static constexpr std::uint32_t kCalibrated = 168;  // in CALIB_FLAG

  // Loads the file. One that is missing or damaged is replaced by the defaults.
  void configInit();
  void configLoadDefault();
  // Whether the file was there and its CRC right.
  bool configParam_read();
  // When this fails the file keeps its earlier content, and the next write tries again.
  void configParam_write();

  bool calibrated() const;

  std::array<float, CONFIG_NUM_PARAMS> p{};

 private:
  std::uint32_t crc() const;

  std::uint32_t p_flash_crc32 = 0;
};

}  // namespace qz::tilt
