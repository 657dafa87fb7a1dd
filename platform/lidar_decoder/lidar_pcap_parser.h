// Lidar frames for offline tools, from a project's PCAP file or from the live stream, as objects
// that the receiver may keep.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/lidar_decoder/frame.h"

namespace hesaiIO {

using LidarPoint = hld::PointXYZIRT;
using LidarFrame = hld::Frame;

struct LidarDriverParam {
  bool replay = true;

  std::string pcap_path;
  // Where relative correction paths lead in a replay, such as the project's INFO folder.
  std::string correction_folder;
  std::uint32_t frames_to_skip = 0;

  std::string lidar_address = "192.168.0.128";
  bool only_from_lidar_address = true;
  bool fetch_missing_angles = true;
  std::uint16_t data_port = 2368;
  std::uint16_t command_port = 9347;

  std::string angle_correction_path = "angle_correction.csv";
  std::string firetime_correction_path = "firetime_correction.csv";
  bool use_firetime_correction = true;
  bool require_synchronisation = true;
};

// The receivers run on the decoder's thread; install them before start().
class LidarPcapParser {
 public:
  explicit LidarPcapParser(const LidarDriverParam& param);
  ~LidarPcapParser();

  void setFrameCallback(std::function<void(const LidarFrame&)> callback);
  void setFrameSink(std::function<void(std::shared_ptr<LidarFrame>)> sink);

  bool start();
  void stop();

  bool isRunning() const;
  bool IsPlayEnded() const;

 private:
  struct Impl;
  const std::unique_ptr<Impl> impl_;
};

}  // namespace hesaiIO
