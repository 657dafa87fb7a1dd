#pragma once

#include <mutex>
#include <vector>

#include "framework/util/result.h"
#include "services/qz_nav/tilt/imu_gnss_data.h"

namespace qz::nav {

// Time-tagged GNSS epochs, oldest first, from which the tilt process takes the one that an IMU
// sample follows. A full ring drops its oldest epoch. Any thread may add; one takes.
class EpochRing {
 public:
  explicit EpochRing(std::size_t cells = 100) : cells_(cells) {}

  void add(const IMU_GNSS_DATA_STRUCT& epoch);
  void clean();

  // For a sample at `seconds` of `week`: epochs more than 0.1 s older are dropped; the oldest
  // one left is copied to `out` when the sample follows it within 0.1 s. A sample at or before the
  // oldest epoch gives kOk and leaves `out` as it was; an empty ring gives kErrFailed.
  Result match(std::int32_t week, IMU_GNSS_DATA_STRUCT& out, double seconds);

 private:
  std::mutex mutex_;
  std::vector<IMU_GNSS_DATA_STRUCT> cells_;
  std::size_t first_ = 0;
  std::size_t count_ = 0;
};

}  // namespace qz::nav
