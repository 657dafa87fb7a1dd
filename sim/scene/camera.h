#pragma once

#include <cstdint>
#include <vector>

#include "sim/scene/calibration.h"
#include "sim/scene/scene.h"

namespace sim {

inline constexpr Rgb kSkyColor{135, 190, 235};

// What camera 0 or 1 sees: kImageSize rows of kImageSize pixels, each blue, green, red, and black
// outside the lens's circle. One ray colours a square of `block` pixels a side: 1 is exact, 8 takes
// a few milliseconds.
std::vector<std::uint8_t> fisheye_image(const Scene& scene, int camera, double time, int block = 1);

}  // namespace sim
