#pragma once

#include <Eigen/Geometry>
#include <array>
#include <cstdint>
#include <vector>

namespace sim {

// Where the scanner is carried. The walk rounds the corners.
struct Route {
  std::vector<Eigen::Vector3d> waypoints;  // at least two
  bool closed = false;                     // the last leads back to the first
};

struct Gait {
  double speed = 1.2;     // m/s
  double sway = 1;        // 1 is hand-held: 2 cm and 2 degrees
  double laps = 1;        // of a closed route; after a whole number the walk ends at its start pose
  double rounding = 1.5;  // m: how far before a corner the walk begins to turn, about
};

struct Motion {
  Eigen::Vector3d velocity;      // in the world frame
  Eigen::Vector3d acceleration;  // in the world frame
  Eigen::Vector3d body_rate;
};

// A smooth walk that faces where it goes. Times count from when it sets off; it stands level and
// still before that and after `duration`.
class Walk {
 public:
  Walk(const Route& route, const Gait& gait, std::uint64_t seed);

  double duration() const { return duration_; }
  Eigen::Isometry3d pose(double time) const;
  Motion motion(double time) const;

 private:
  Eigen::Vector3d knot(int index) const;

  bool closed_;
  std::vector<Eigen::Vector3d> knots_;  // evenly spaced control points of a cubic B-spline
  double knots_per_second_;
  double duration_;
  double sway_;
  std::array<double, 5> sway_phases_;
};

}  // namespace sim
