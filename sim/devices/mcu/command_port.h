#pragma once

#include <map>

#include "sim/devices/common/stage.h"
#include "sim/devices/mcu/frame_line.h"

namespace sim {

// The microcontroller on /dev/ttyS4.
class CommandPort {
 public:
  CommandPort(Switches& switches, Stage& stage);

  // Answers what arrives within a few milliseconds, and sends what is due.
  void step();

 private:
  void on_request(const qz::Bsp_Frame& request);
  qz::Bytes answer_to(const qz::Bsp_Frame& request);
  qz::Bytes heart_beat();
  qz::Bytes point_time();
  bool has_gnss_time();
  bool runs_on_real_time() const;
  void send_epoch(std::int64_t utc_ms);

  Switches& switches_;
  Stage& stage_;
  FrameLine line_;
  std::map<std::uint32_t, qz::Bytes> settings_;  // by the command that sets them
  std::int64_t next_epoch_ms_;
};

}  // namespace sim
