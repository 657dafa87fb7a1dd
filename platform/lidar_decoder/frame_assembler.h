#pragma once

#include <atomic>
#include <functional>
#include <limits>

#include "platform/lidar_decoder/corrections.h"
#include "platform/lidar_decoder/data_packet.h"
#include "platform/lidar_decoder/frame.h"

namespace hld {

using FrameCallback = std::function<void(const Frame&)>;

// Turns packets into revolutions. One thread adds the packets; any may ask for the dirt ratio.
class FrameAssembler {
 public:
  FrameAssembler(const Corrections& corrections, FrameCallback on_frame);

  // Delivers the previous revolution when this packet begins a new one. A revolution is dropped
  // unless packets from both its first and its last tenth arrived, without a long gap in between.
  void add(const DataPacket& packet);

  // At the end of a recording.
  void flush();

  // The share of beams that ended on the window, over the last ten revolutions that were
  // delivered. Not a number before there is one.
  double dirt_ratio() const { return dirt_ratio_; }

 private:
  struct Beam {
    std::uint16_t ring;
    double delay;
    // The direction at azimuth 0.
    float x, y, z;
  };

  struct BeamCount {
    std::uint64_t fired = 0;
    std::uint64_t blocked = 0;
  };

  void append_points(const DataPacket& packet, double time);
  void update_dirt_ratio();

  std::vector<Beam> beams_;  // in the order of their firing
  const FrameCallback on_frame_;
  Frame frame_;
  bool collecting_ = false;
  std::uint32_t first_azimuth_ = 0;
  std::uint32_t last_azimuth_ = 0;
  BeamCount count_;
  std::array<BeamCount, 10> recent_counts_{};
  std::atomic<double> dirt_ratio_ = std::numeric_limits<double>::quiet_NaN();
};

}  // namespace hld
