// The named pipes that carry sensor streams, and their records. Records lie back to back.
#pragma once

#include "messages/record.h"

namespace qz {

inline constexpr const char* kPipeFolder = "/data/app/ipc/";

// From qz_nav to qz_slam.
inline constexpr const char* kLidarImuPipe = "/data/app/ipc/lidar_imu_fifo";
inline constexpr const char* kLidarEncoderPipe = "/data/app/ipc/lidar_enc_fifo";
inline constexpr const char* kTimeDiffPipe = "/data/app/ipc/slam_rftime_fifo";
inline constexpr const char* kSlamRtcmPipe = "/data/app/ipc/slam_rtcm_fifo";  // receiver output
inline constexpr const char* kSlamFpdPipe = "/data/app/ipc/slam_fpd_fifo";    // "$GPFPD" sentences
inline constexpr const char* kSlamImuGnssPipe = "/data/app/ipc/slam_imu_gnss_fifo";

// From qz_slam to qz_nav and to qz_ux.
inline constexpr const char* kPoseOutPipe = "/data/app/ipc/ux_pose_out_fifo";
inline constexpr const char* kSlamOutPipe = "/data/app/ipc/ux_slam_out_fifo";

// From qz_nav to qz_ux: copies of the raw records.
inline constexpr const char* kNavUxGpsPipe = "/data/app/ipc/nav_ux_gps_fifo";
inline constexpr const char* kNavUxImrPipe = "/data/app/ipc/nav_ux_imr_fifo";

// From qz_ux to qz_nav: the app's correction bytes.
inline constexpr const char* kNavRtcmPipe = "/data/app/ipc/nav_rtcm_fifo";

// On kLidarImuPipe.
struct LIDAR_IMU_FIFO_STRUCT {
  std::int32_t week{};
  std::uint8_t reserved0[4]{};
  double second_of_week{};
  double accel[3]{};  // m/s²
  double gyro[3]{};   // rad/s
  std::uint8_t reserved1[32]{};
};
QZ_RECORD_SIZE(LIDAR_IMU_FIFO_STRUCT, 96);
QZ_FIELD_AT(LIDAR_IMU_FIFO_STRUCT, second_of_week, 8);
QZ_FIELD_AT(LIDAR_IMU_FIFO_STRUCT, gyro, 40);

// On kLidarEncoderPipe.
struct LIDAR_ENC_FIFO_STRUCT {
  double time{};  // Unix time
  float angle{};  // degrees
  std::uint8_t reserved[4]{};
};
QZ_RECORD_SIZE(LIDAR_ENC_FIFO_STRUCT, 16);
QZ_FIELD_AT(LIDAR_ENC_FIFO_STRUCT, angle, 8);

// On kTimeDiffPipe: one instant in GNSS ("real") time and in the microcontroller's free-running
// ("fake") time.
struct TIME_DIFF_STRUCT {
  std::uint32_t real_week{};
  float real_second{};
  std::uint32_t fake_week{};
  float fake_second{};
};
QZ_RECORD_SIZE(TIME_DIFF_STRUCT, 16);

// On kSlamOutPipe.
struct laserSlamUxOutData {
  float mileage{};
  float speed{};
  float x{};
  float y{};
  float z{};
  float roll{};
  float pitch{};
  float yaw{};
  std::uint8_t reserved[8]{};
};
QZ_RECORD_SIZE(laserSlamUxOutData, 40);
QZ_FIELD_AT(laserSlamUxOutData, roll, 20);

// On kPoseOutPipe: a SLAM pose in the terms of a GNSS solution.
struct UX_POSE_OUT_FIFO_STRUCT {
  std::uint8_t reserved0[8]{};
  float second_of_week{};
  std::uint8_t status{};
  std::uint8_t quality{};  // on the GGA scale
  std::uint8_t satellites{};
  std::uint8_t reserved1{};
  std::int32_t lat_e7{};  // degrees × 1e7
  std::int32_t lon_e7{};
  std::int32_t height_mm{};
  std::uint8_t reserved2[8]{};
  float vert_spd{};
  float hor_spd{};
  float trk_gnd{};
  float hpre{};
  float vpre{};
  std::uint16_t age{};
  std::uint8_t reserved3[2]{};
  std::int8_t rtk_env_status{};
  std::uint8_t reserved4[7]{};
};
QZ_RECORD_SIZE(UX_POSE_OUT_FIFO_STRUCT, 68);
QZ_FIELD_AT(UX_POSE_OUT_FIFO_STRUCT, lat_e7, 16);
QZ_FIELD_AT(UX_POSE_OUT_FIFO_STRUCT, vert_spd, 36);
QZ_FIELD_AT(UX_POSE_OUT_FIFO_STRUCT, age, 56);
QZ_FIELD_AT(UX_POSE_OUT_FIFO_STRUCT, rtk_env_status, 60);

}  // namespace qz
