#pragma once

#include <map>
#include <mutex>
#include <string>

#include "platform/lidar_command/command_frame.h"
#include "sim/devices/common/control.h"

namespace sim {

// The lidar's settings, which outlast a power cut, and the commands that read and change them.
// Thread-safe.
class LidarFirmware {
 public:
  struct Network {
    std::uint32_t address = 0;
    std::uint32_t mask = 0;
  };

  LidarFirmware(Switches& switches, std::string angle_correction);

  // The whole frame that answers a request.
  qz::Bytes answer(qz::lidar::Command command, qz::ByteView payload);

  // Takes effect at the next start.
  Network network() const;
  qz::lidar::Configuration configuration() const;
  bool detects_blockage() const;
  std::map<std::string, double> counters() const;

 private:
  std::optional<qz::Bytes> query(qz::lidar::Command command, qz::ByteView payload);
  bool change(qz::lidar::Command command, qz::ByteView payload);
  bool take_firmware_chunk(qz::ByteView payload);

  Switches& switches_;
  const std::string angle_correction_;
  mutable std::mutex mutex_;
  Network network_;
  qz::lidar::Configuration configuration_;
  std::uint8_t blockage_detection_ = 1;
  std::uint16_t threshold_ = 0;
  qz::Bytes image_;  // of the firmware upload under way
  std::uint32_t next_block_ = 1;
  int images_ = 0;
};

}  // namespace sim
