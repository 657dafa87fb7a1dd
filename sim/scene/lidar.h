// The spinning lidar. All rings fire together, 900 times in a turn, and a turn is a frame.
// Elevations rise from the lidar's x-y plane; azimuths turn from its x axis towards y.
#pragma once

#include <Eigen/Core>
#include <cstdint>
#include <vector>

#include "sim/scene/scene.h"

namespace sim {

inline constexpr int kFiringsPerFrame = 900;
inline constexpr double kFiringPeriod = kFramePeriod / kFiringsPerFrame;

// Which of the 128 channels a ring is: with 64 rings about every other pair is used.
int ring_channel(int ring, int rings);
// The design angles, in radians, from which a decoder makes points. The calibration holds the rest.
double channel_elevation(int channel);
double firing_azimuth(int firing);

struct LidarReturn {
  double time = 0;
  float range = 0;  // as measured; 0 without an echo
  std::uint8_t intensity = 0;
  std::uint16_t ring = 0;
  Eigen::Vector3f point{0, 0, 0};    // the range along the design angles, in the lidar frame
  Eigen::Vector3f in_body{0, 0, 0};  // the same echo with the calibration applied
};

// One return per ring, in ring order, from the pose at `time`. `firing` counts from 0 in each turn.
std::vector<LidarReturn> lidar_firing(const Scene& scene, double time, int firing);

// The turn that begins at `start_time`. A stride above 1 casts only that share of the beams, spread
// at random over all rings, to make a test cheaper; the frame keeps its time span.
std::vector<LidarReturn> lidar_frame(const Scene& scene, double start_time, int stride = 1);

}  // namespace sim
