#pragma once

#include "sim/devices/common/stage.h"
#include "sim/devices/mcu/frame_line.h"

namespace sim {

// The microcontroller on /dev/ttyS7: the scene's IMU at 500 Hz, and its header on request.
class ImuPort {
 public:
  ImuPort(Switches& switches, Stage& stage);

  // Answers what arrives within a few milliseconds, and sends the samples that are due.
  void step();

  std::uint64_t samples_sent() const { return samples_sent_; }

 private:
  qz::Bytes sample_at(const Scene& scene, std::int64_t utc_ms);

  Switches& switches_;
  Stage& stage_;
  FrameLine line_;
  std::int64_t next_sample_ms_;
  std::uint16_t index_ = 0;
  std::uint64_t samples_sent_ = 0;
};

}  // namespace sim
