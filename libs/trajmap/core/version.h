#pragma once

namespace SLAM {

inline constexpr char kSolverVersion[] = "ZT27_1.1.4";

}  // namespace SLAM
