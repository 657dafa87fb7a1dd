// The lidar's TCP command protocol (docs/lidar.md).
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "framework/util/bytes.h"

namespace qz::lidar {

inline constexpr const char* kInterface = "eth0";
inline constexpr const char* kWorkingAddress = "192.168.0.128";
inline constexpr const char* kFactoryAddress = "192.168.1.201";
inline constexpr std::uint16_t kCommandPort = 9347;
inline constexpr std::uint16_t kDataPort = 2368;
inline constexpr const char* kPowerGpio = "Laser_Power";

enum class Command : std::uint8_t {
  kGetAngleCorrection = 0x05,
  kGetInformation = 0x07,
  kGetConfiguration = 0x08,
  kReboot = 0x10,
  kSetSpinRate = 0x17,
  kSetSynchronisation = 0x18,
  kSetReturnMode = 0x1e,
  kSetClockSource = 0x1f,
  kSetDestination = 0x20,
  kSetNetwork = 0x21,
  kSetBlockageDetection = 0x58,
  kGetBlockageDetection = 0x59,
  kFirmwareChunk = 0x83,
  kGetUpgradeLog = 0x87,
  kExtended = 0xff,  // the payload begins with a 32-bit sub-command
};

// Address, mask and gateway, and three bytes of the lidar's own: moves it to kWorkingAddress.
inline constexpr std::uint8_t kWorkingNetwork[] = {192, 168, 0, 128, 255, 255, 255, 0,
                                                   192, 168, 0, 1,   0,   0,   1};

inline constexpr std::size_t kHeaderBytes = 8;

// The header of a request or an answer.
struct laserCmdFrame {
  Command command{};
  std::uint8_t status = 0;
  std::uint32_t payload_length = 0;
};

Bytes encode_frame(Command command, ByteView payload = {}, std::uint8_t status = 0);

// Nothing unless the bytes begin with a whole header.
std::optional<laserCmdFrame> decode_header(ByteView bytes);

// The payload of the answer to kGetInformation.
struct Information {
  static constexpr std::size_t kBytes = 214;

  static Information decode(ByteView payload);
  Bytes encode() const;

  std::string serial_number;
  std::string software_version;
  std::string hardware_version;
  std::string controller_version;
  std::string sensor_version;
};

// The payload of the answer to kGetConfiguration.
struct Configuration {
  static constexpr std::size_t kBytes = 47;

  static Configuration decode(ByteView payload);
  Bytes encode() const;

  std::uint32_t destination = 0;  // an IPv4 address, its first byte the highest
  std::uint16_t spin_rate_rpm = 0;
  std::uint8_t sync_enabled = 0;
  std::uint16_t sync_angle = 0;
  std::uint8_t clock_source = 0;
  std::uint8_t return_mode = 0;
};

}  // namespace qz::lidar
