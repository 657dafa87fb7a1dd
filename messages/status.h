// The status records that the services publish about once a second.
#pragma once

#include "messages/record.h"

namespace qz {

inline constexpr const char* kProcessVersion = "v1.0.1";

// The camera and navigation services use all values; the SLAM service never pauses.
enum class ProcessStatus : std::uint8_t {
  kInitialising = 0,
  kReady = 1,
  kError = 2,
  kRecording = 3,
  kPaused = 4,
};

// Bits of NAV_NOTIFY_STRUCT::processErrcode.
enum NavError : std::uint32_t {
  NAV_ERR_MCU_OFFLINE = 0x001,
  NAV_ERR_GNSS_ABNORMAL = 0x002,
  NAV_ERR_IMU_FAULT = 0x004,
  NAV_ERR_IMU_LINK = 0x010,
  NAV_ERR_IMU_INIT = 0x020,
  NAV_ERR_IMR_WRITE = 0x040,
  NAV_ERR_IMU_OVER_RANGE = 0x080,
  NAV_ERR_IMU_DATA_QUALITY = 0x100,
};

struct NAV_NOTIFY_STRUCT {
  char processVersion[20]{};
  ProcessStatus processStatus{};
  std::uint8_t reserved0[3]{};
  std::uint32_t processErrcode{};
  std::uint8_t reserved1[4]{};
  std::uint8_t mcuVersion[4]{};
  char gnssModel[20]{};
  char gnssVersion[20]{};
  std::int8_t imuTemp{};  // °C; -128 until known
  std::uint8_t imuCalibFlag{};
  std::uint8_t imuCalibStatus{};
  std::uint8_t imuCalibReady{};
  std::uint8_t imuType{};
  std::uint8_t reserved2[3]{};
};
QZ_RECORD_SIZE(NAV_NOTIFY_STRUCT, 84);
QZ_FIELD_AT(NAV_NOTIFY_STRUCT, processErrcode, 24);
QZ_FIELD_AT(NAV_NOTIFY_STRUCT, mcuVersion, 32);
QZ_FIELD_AT(NAV_NOTIFY_STRUCT, gnssVersion, 56);
QZ_FIELD_AT(NAV_NOTIFY_STRUCT, imuTemp, 76);
QZ_FIELD_AT(NAV_NOTIFY_STRUCT, imuType, 80);

// Bits of LSLAM_NOTIFY_STRUCT::processErrcode.
enum LaserError : std::uint32_t {
  LASER_ERR_NOT_CONNECTED = 0x001,
  LASER_ERR_NOT_SYNCHRONISED = 0x002,
  LASER_ERR_SLAM_INIT = 0x004,
  LASER_ERR_SLAM_COLLAPSE = 0x008,
  LASER_ERR_CALIBRATION_MISSING = 0x010,
  // The last project start failed; cleared when the next start is taken.
  LASER_ERR_PROJECT_START = 0x020,
  LASER_ERR_PACKET_STREAM = 0x040,
  LASER_ERR_PACKET_WRITE_TIMEOUT = 0x080,
  LASER_ERR_SLAM_DEGRADED = 0x100,
  LASER_ERR_WINDOW_DIRTY = 0x200,
};

enum class CloudPreviewStatus : std::int8_t {
  kNone = -1,
  kRunning = 0,
  kFinished = 1,
  kFailed = 2
};

struct LSLAM_NOTIFY_STRUCT {
  char processVersion[20]{};
  ProcessStatus processStatus{};
  std::uint8_t reserved0[3]{};
  std::uint32_t processErrcode{};
  std::uint8_t reserved1[4]{};
  std::uint8_t ctrlPointState{};   // 1 usable, 2 accuracy too low, 3 sky view blocked
  std::uint8_t solverErrorCode{};  // 0 none, 3 degraded, 7 unrecoverable
  std::uint8_t reserved2[2]{};
  std::uint32_t progress{};    // of the map generation, per cent; 0 is no news
  std::uint32_t remainTime{};  // seconds
  char lidarSn[20]{};
  CloudPreviewStatus checkCloudPreviewStatus{};  // kNone is no news
  std::uint8_t reserved3[19]{};
};
QZ_RECORD_SIZE(LSLAM_NOTIFY_STRUCT, 84);
QZ_FIELD_AT(LSLAM_NOTIFY_STRUCT, processErrcode, 24);
QZ_FIELD_AT(LSLAM_NOTIFY_STRUCT, ctrlPointState, 32);
QZ_FIELD_AT(LSLAM_NOTIFY_STRUCT, progress, 36);
QZ_FIELD_AT(LSLAM_NOTIFY_STRUCT, checkCloudPreviewStatus, 64);

// Bits of VSLAM_NOTIFY_STRUCT::processErrcode. The camera service never clears one.
enum CameraError : std::uint32_t {
  CAMERA_ERR_NO_TIME_REFERENCE = 0x001,
  CAMERA_ERR_CAMERA1 = 0x002,
  CAMERA_ERR_CAMERA2 = 0x004,
  CAMERA_ERR_INIT = 0x010,
  CAMERA_ERR_MODEL_MISSING = 0x100,
};

struct VSLAM_NOTIFY_STRUCT {
  char processVersion[20]{};
  ProcessStatus processStatus{};
  std::uint8_t reserved0[3]{};
  std::uint32_t processErrcode{};
  std::uint8_t reserved1[56]{};
};
QZ_RECORD_SIZE(VSLAM_NOTIFY_STRUCT, 84);
QZ_FIELD_AT(VSLAM_NOTIFY_STRUCT, processErrcode, 24);

// From the motor unit of the models that have one.
struct MOTOR_NOTIFY_STRUCT {
  char processVersion[20]{};
  ProcessStatus processStatus{};
  std::uint8_t reserved0[3]{};
  std::uint32_t processErrcode{};
  std::uint8_t reserved1[4]{};
  std::uint8_t firmwareVersion[4]{};
  std::uint8_t reserved2[48]{};
};
QZ_RECORD_SIZE(MOTOR_NOTIFY_STRUCT, 84);
QZ_FIELD_AT(MOTOR_NOTIFY_STRUCT, processErrcode, 24);
QZ_FIELD_AT(MOTOR_NOTIFY_STRUCT, firmwareVersion, 32);

}  // namespace qz
