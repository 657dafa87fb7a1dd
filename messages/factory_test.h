// Commands of the factory test to the other services, and their answers.
#pragma once

#include "messages/record.h"

namespace qz {

// FT_CMD_STRUCT::cmd of MSG_ID_FT_SET.
enum FtSetCommand : std::uint8_t {
  FT_SET_FACTORY_MODE = 0,  // param1: 1 enter, 0 leave
  FT_SET_SCENE = 1,         // param1: the test scene; 1 takes photos at the regular interval
};

// Of MSG_ID_FT_CAM_CMD; param1 is the camera's index.
enum FtCameraCommand : std::uint8_t {
  FT_CAM_START = 0,  // param2: the storage path
  FT_CAM_STOP = 1,
  FT_CAM_PHOTO = 2,
};

// Of MSG_ID_FT_MOTOR_CMD.
enum FtMotorCommand : std::uint8_t {
  FT_MOTOR_STOP = 0,
  FT_MOTOR_RUN = 1,  // followed by the speed in rpm and a second value, 16 bits each
};

struct FT_CMD_STRUCT {
  std::uint8_t cmd{};
  std::uint8_t param1{};
  char param2[126]{};
};
QZ_RECORD_SIZE(FT_CMD_STRUCT, 128);

// The results that services give; they index the factory test's table of return codes.
enum FtResult : std::uint8_t {
  FT_RESULT_OK = 0,
  FT_RESULT_FAILED = 1,
  FT_RESULT_REJECTED = 3,
  FT_RESULT_UNKNOWN_COMMAND = 8,
  FT_RESULT_BAD_PARAMETER = 9,
};

struct FT_CAM_CMD_ACK_STRUCT {
  std::uint8_t cmd{};
  std::uint8_t result{};  // an FtResult
};
QZ_RECORD_SIZE(FT_CAM_CMD_ACK_STRUCT, 2);

using FT_MOTOR_CMD_ACK_STRUCT = FT_CAM_CMD_ACK_STRUCT;

struct FT_LASER_CMD_ACK_STRUCT {
  std::uint8_t cmd{};
  std::uint8_t connect{};  // 1 while the lidar's link is up
  char device_sn[20]{};
  char sw_ver[20]{};
  char hw_ver[20]{};
  char src_ip[20]{};
  char dst_ip[20]{};
  std::uint16_t rpm{};
  std::uint8_t clk{};
  std::uint8_t return_mode{};
  std::uint8_t work_mode{};
  std::uint8_t reserved{};
};
QZ_RECORD_SIZE(FT_LASER_CMD_ACK_STRUCT, 108);
QZ_FIELD_AT(FT_LASER_CMD_ACK_STRUCT, src_ip, 62);
QZ_FIELD_AT(FT_LASER_CMD_ACK_STRUCT, rpm, 102);

enum class FtUxCommand : std::uint8_t {
  kSetShutdownTimer = 0,
  kCancelShutdownTimer = 1,
  kGetShutdownTimer = 2,
  kSetProjectStopTimer = 3,
  kCancelProjectStopTimer = 4,
  kGetProjectStopTimer = 5,
  kResetWorkInfo = 6,
  kSetSlipRingWorkTime = 7,
};

// Command and answer. A command's value is in seconds. An answer's is an FtResult or, for the two
// queries, the seconds left (-1 when no timer is set).
struct FT_UX_CMD_STRUCT {
  FtUxCommand cmd{};
  std::uint8_t reserved[3]{};
  std::int32_t value{};
};
QZ_RECORD_SIZE(FT_UX_CMD_STRUCT, 8);
QZ_FIELD_AT(FT_UX_CMD_STRUCT, value, 4);

}  // namespace qz
