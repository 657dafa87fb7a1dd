/*
 * Builds the record that the core takes for each sample of a simulated pole: the IMU reading of
 * that moment and the newest GNSS fix that has already arrived, both stamped with the second of
 * the week.
 */
#pragma once

#include <cmath>

#include "libs/tilt_core/records.h"
#include "sim/scene/pole.h"

namespace qz::tilt {

// The core's input for one sample of a simulated pole. The receiver gives ten epochs a second, each
// 40 ms late.
inline ZARPO_STRUCT input_at(const sim::Pole& pole, long ms, long first_ms_of_week = 300'000'000) {
  constexpr double kGravity = 9.7946;
  const auto second_of_week = [&](long at) {
    return ((first_ms_of_week + at) % 604'800'000 + 0.25) / 1000;
  };
  // Epoch 100 is first seen at 140 ms: 139 gives 199 / 100 * 100 - 100 = 0, and 140 gives 100.
  // Before 40 ms the epoch is -100.
  const long epoch_ms = (ms + 60) / 100 * 100 - 100;
  const sim::ImuSample sample = pole.imu(ms / 1000.0);
  const sim::GnssFix fix = pole.gnss_fix(epoch_ms / 1000.0);

  ZARPO_STRUCT input{
      ._imu = {.imu_type = 64, .second_of_week = second_of_week(ms)},
      ._gps = {.week = 2371,
               .second_of_week = second_of_week(epoch_ms),
               .pos_type = 50,
               .lat = fix.position.latitude,
               .lon = fix.position.longitude,
               .hgt = fix.position.height,
               .solnSVs = 24,
               .hor_spd = fix.velocity.head<2>().norm(),
               .trk_gnd = std::atan2(fix.velocity.x(), fix.velocity.y()) / sim::kDegree,
               .vert_spd = fix.velocity.z()},
      ._survey = {.stick_len = 1.934f},
  };
  for (int i = 0; i < 3; ++i) {
    const double sign = i == 0 ? 1 : -1;  // to forward, right, down
    // Accelerations become multiples of g and rates degrees; negating two axes is a half turn,
    // which keeps the frame right-handed.
    input._imu.accel[i] = sign * sample.acc[i] / kGravity;
    input._imu.gyro[i] = sign * sample.gyr[i] / sim::kDegree;
  }
  return input;
}

}  // namespace qz::tilt
