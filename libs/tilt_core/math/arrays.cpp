/*
 * Converts between Euler angles, quaternions and rotation matrices in Eigen's types, and supplies
 * small matrix and earth-radius helpers. The conversions from Euler angles go through Matrix3f and
 * Quaternion, so both families share one angle convention. Results are written to reference
 * parameters.
 */
#include "libs/tilt_core/math/arrays.h"

#include <numeric>

#include "libs/tilt_core/math/quaternion.h"

namespace qz::tilt {

mat3 to_mat3(const Matrix3f& m) {
  return mat3{{m.a.x, m.a.y, m.a.z}, {m.b.x, m.b.y, m.b.z}, {m.c.x, m.c.y, m.c.z}};
}

mat3 skew(const vec3& v) { return mat3{{0, -v[2], v[1]}, {v[2], 0, -v[0]}, {-v[1], v[0], 0}}; }

void invert2x2(const mat2& src, mat2& dst) { dst = src.inverse().eval(); }

void invert3x3(const mat3& src, mat3& dst) { dst = src.inverse().eval(); }

void att2cnb(const vec3& euler, mat3& R) {
  Matrix3f m;
  m.from_euler(euler[0], euler[1], euler[2]);
  R = to_mat3(m);
}

void att2qua(const vec3& att, quat_vec& qua) {
  Quaternion q;
  q.from_euler(att[0], att[1], att[2]);
  // Eigen's constructor takes the scalar first, although it stores it last.
  qua = quat_vec(q.q1, q.q2, q.q3, q.q4);
}

void q2cnb(const quat_vec& qua, mat3& R) {
  const float w = qua.w();
  const vec3 v = qua.vec();
  // This needs a unit quaternion, since the result scales with the squared length: w = 2 with v =
  // 0 gives 4 times the identity.
  R = (sq(w) - v.squaredNorm()) * mat3::Identity() + 2 * v * v.transpose() + 2 * w * skew(v);
}

void cnb2attDEG(const mat3& R, vec3& euler) {
  euler = {degrees(std::atan2(R(2, 1), R(2, 2))), degrees(safe_asin(-R(2, 0))),
           wrap_360(degrees(std::atan2(R(1, 0), R(0, 0))))};
}

float vec_norm2(std::span<const float> v) {
  return std::inner_product(v.begin(), v.end(), v.begin(), 0.0f);
}

void radius(double lat, double& R_N, double& R_E) {
  constexpr double kEccentricitySquared = 0.0066943799901378;
  const double w = 1 - kEccentricitySquared * std::sin(lat) * std::sin(lat);
  // At the equator w is 1, which leaves the two constants as the radii; towards the poles both
  // grow to about 6399594 m.
  R_N = 6335439.327292843 / std::sqrt(w * w * w);
  R_E = 6378137 / std::sqrt(w);
}

}  // namespace qz::tilt
