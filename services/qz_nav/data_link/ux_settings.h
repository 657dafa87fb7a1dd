#pragma once

#include <atomic>

#include "messages/tilt.h"

namespace qz::nav {

// What qz_ux and the web commands set for the tilt process and the position output.
struct UxSettings {
  // The flag is raised after the mode, so whoever takes it sees the new mode.
  void gnss__set_calibration_mode(std::int32_t mode) {
    calibration_mode = mode;
    calibration_mode_is_flush = true;
  }

  std::atomic<std::int32_t> calibration_mode = 0;
  std::atomic<bool> calibration_mode_is_flush = false;
  std::atomic<bool> save_imu_mode = false;
  std::atomic<bool> save_imu_log = false;
  std::atomic<bool> raw_imu_output = false;
  std::atomic<std::uint32_t> pos_div = 10;
  TILT_MEASURE_PARAM_STRUCT tilt_param;  // belongs to the RTK data task
};

}  // namespace qz::nav
