#pragma once

#include <Eigen/Core>
#include <cmath>
#include <cstdint>

namespace sim {

enum class Stream { kPlace, kSway, kCalibration, kImu, kLidar, kGnss, kStride };

// SplitMix64. It costs nothing to start, so each reading has its own generator, and unlike the
// standard distributions it gives the same numbers everywhere.
class Random {
 public:
  Random(std::uint64_t seed, Stream stream, double time = 0) : state_(seed) {
    state_ = next() + static_cast<std::uint64_t>(stream);
    state_ = next() + static_cast<std::uint64_t>(std::llround(time * 1e6));
    state_ = next();
  }

  double uniform(double low, double high) { return low + (high - low) * (next() >> 11) * 0x1p-53; }

  // Unit variance. The sum of four uniform numbers is close enough to normal, and quick.
  double normal() {
    const std::uint64_t bits = next();
    const double sum =
        (bits & 0xffff) + (bits >> 16 & 0xffff) + (bits >> 32 & 0xffff) + (bits >> 48);
    return (sum / 0xffff - 2) * std::sqrt(3.0);
  }
  Eigen::Vector3d normal3() { return Eigen::Vector3d{normal(), normal(), normal()}; }

 private:
  std::uint64_t next() {
    std::uint64_t bits = state_ += 0x9e3779b97f4a7c15;
    bits = (bits ^ bits >> 30) * 0xbf58476d1ce4e5b9;
    bits = (bits ^ bits >> 27) * 0x94d049bb133111eb;
    return bits ^ bits >> 31;
  }

  std::uint64_t state_;
};

}  // namespace sim
