// The pole's tilt, its direction, the tip and their spreads, from an attitude (pitch, roll, yaw).
#pragma once

#include <Eigen/Core>

namespace qz::inclino {

using Eigen::Vector2d;
using Eigen::Vector3d;

// (tilt, direction) in degrees; the direction is the azimuth of the body z axis, from north to
// east.
Vector2d cal_tiltangle(const Vector3d& att);
// (σ direction, σ tilt) in radians, to first order. Finite also for an upright pole, where the
// direction is undefined (σ π) and the tilt's deviation is that of the level angles.
Vector2d cal_tiltangle_var(const Vector3d& att, const Vector3d& sigma_att);
// The tip's spread east, north and up for (tilt, direction) in degrees, (σ direction, σ tilt) in
// radians and a pole of length L.
Vector3d cal_tiltcomp_var(const Vector2d& angle_deg, const Vector2d& sigma, double L);
// A body vector in east, north, up; and in north, east, down.
Vector3d cal_enulever_enu(const Vector3d& att, const Vector3d& lever_b);
Vector3d cal_enulever_ned(const Vector3d& att, const Vector3d& lever_b);
// The position (latitude, longitude, height) moved by an east, north, up vector: along the radii
// of curvature (mode 1) or through ECEF (mode 0). Other modes give `pos` back.
Vector3d lever_compen(const Vector3d& pos, const Vector3d& lever_enu, int mode);

}  // namespace qz::inclino
