#pragma once

namespace SLAM {

inline constexpr double kSecondsPerWeek = 604800;

// Unix time minus GPS time, with the leap seconds fixed at 18.
inline constexpr double kGpsToUnixSeconds = 315964800 - 18;

}  // namespace SLAM
