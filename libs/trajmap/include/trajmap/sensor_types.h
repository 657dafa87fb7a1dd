#pragma once

#include <Eigen/Core>
#include <array>
#include <cstdint>

namespace SLAM {

struct IMUData {
  double time = 0;
  Eigen::Vector3d acc = Eigen::Vector3d::Zero();  // specific force, m/s²: at rest, +9.786 upwards
  Eigen::Vector3d gyr = Eigen::Vector3d::Zero();  // rad/s
};

// Values of RTKPoseData::solutionType; the others are GGA fix qualities too.
inline constexpr std::uint8_t kRtkFixed = 4;
inline constexpr std::uint8_t kRtkFloat = 5;

// One position of the GNSS antenna.
struct RTKPoseData {
  double time = 0;
  std::int32_t reserved = 0;  // the status class 0, 1 or 2; files give 0
  std::uint8_t solutionType = 0;
  double latitude = 0;   // degrees, south negative
  double longitude = 0;  // degrees, west negative
  double height = 0;     // above the ellipsoid
  float stdDev[3] = {};  // two horizontal, then the vertical
  float dop[4] = {};     // the third is the HDOP
};

// The satellites in view at one epoch.
struct SkyrInfo {
  struct Satellite {
    std::uint8_t value[8] = {};
    std::uint8_t extra[2] = {};
    std::uint8_t number = 0;
    std::uint8_t state = 0;  // 1 and 2 lower the grade of the sky
  };

  double time = 0;
  std::int32_t count = 0;
  std::array<Satellite, 217> satellites;
};

static_assert(sizeof(SkyrInfo) == 2616);

using SkyrInfoOut = void (*)(const SkyrInfo& info, void* user);

}  // namespace SLAM
