// The estimator's measurement update with the antenna's position. There is no gate: the
// measurement's variance adapts to the innovations instead.

#include "libs/tilt_core/kf15_estimator.h"

namespace qz::tilt {
namespace {

// The blending weight b becomes b / (b + 0.96) at each measurement and settles at 1 - 0.96 = 0.04.
constexpr float kFading = 0.96f;
constexpr int kManySatellites = 26;
constexpr std::uint32_t kDistrustAfterOverRangeMs = 6000;

struct VarianceBounds {
  float least, most;  // m²
};

VarianceBounds variance_bounds(const GPS_STRUCT& gps, float heading_deviation) {
  if (gps.fixtype != kRtkFixed) return {sq(gps.hacc), 100};
  if (heading_deviation > 1 && gps.numSV >= kManySatellites) return {2.5e-5f, 1e-4f};
  return {1e-4f, 4e-4f};
}

}  // namespace

// Of latitude, longitude and height.
Eigen::Vector3d KF15_ESTIMATOR::metres_per_unit() const {
  return {pos_meas[2] + RN, (pos_meas[2] + RE) * std::cos(static_cast<float>(pos_meas[0])), 1};
}

// North, east and up, from the measured antenna to where the navigator had it at that time.
Eigen::Vector3d KF15_ESTIMATOR::position_innovation() const {
  // The lever arm leads to the antenna and the velocity term steps back by the delay. The third
  // element points down, hence its minus below.
  const vec3 offset = cnb * sensor.lever_arm() - vel * GPS_DELAY;
  return (pos - pos_meas).cwiseProduct(metres_per_unit()) +
         Eigen::Vector3d(offset[0], offset[1], -offset[2]);
}

void KF15_ESTIMATOR::pos_gain_matrix() {
  const Eigen::Vector3d z = position_innovation();
  const auto [least, most] = variance_bounds(sensor._gps, P_diag[kHeading]);
  for (int k = 0; k < 3; ++k) {
    // The squared innovation also contains the predicted variance, so P is taken off. The
    // difference can be negative, and the lower bound then replaces it.
    const float seen = std::max<float>(z[k] * z[k] - P(kPosition + k, kPosition + k), least);
    // An outlier takes the upper bound at once, unblended: within {1e-4, 4e-4}, 3 cm with P at
    // 1e-4 gives 9e-4 - 1e-4 = 8e-4, so 4e-4 is used.
    RK_p[k] = seen > most ? most : (1 - bpk[k]) * RK_p[k] + bpk[k] * seen;
    bpk[k] /= bpk[k] + kFading;
  }
  mat3 inverse;
  invert3x3(P.block<3, 3>(kPosition, kPosition) + mat3(RK_p.asDiagonal()), inverse);
  K = P.middleCols<3>(kPosition).lazyProduct(inverse);
}

void KF15_ESTIMATOR::correct_pos_states() {
  innov.tail<3>() = position_innovation().cast<float>();
  const StateVector error = K.lazyProduct(innov.tail<3>());

  // Biases and scales learn from fixed RTK positions alone, and not until 6 s after an over-range.
  // Attitude, velocity and position are corrected regardless.
  if (sensor.rtk_fixed() && !overrange_flag &&
      sensor.ms_since(last_overrange_time) > kDistrustAfterOverRangeMs) {
    eb += error.segment<3>(kGyroBias);
    if (titlt < kSteepTilt) db += error.segment<3>(kAccelBias);
    gs += error.segment<3>(kGyroScale);
    as += error.segment<3>(kAccelScale);
  }

  const vec3 deuler = error.segment<3>(kAttitude);
  const vec3 dvel = error.segment<3>(kVelocity);
  const vec3 dpos = error.segment<3>(kPosition);
  // The attitude error is a small rotation in the navigation frame, so it multiplies from the left
  // with half angles. Normalizing removes the length that this first-order form adds.
  quat = (quat_vec(1, deuler[0] / 2, deuler[1] / 2, deuler[2] / 2) * quat).normalized();
  vel -= dvel;
  pos -= dpos.cast<double>().cwiseQuotient(metres_per_unit());
}

void KF15_ESTIMATOR::pos_meas_update() {
  // K and P must still be the pair from pos_gain_matrix(). Averaging with the transpose keeps P
  // symmetric despite rounding.
  const Covariance gained = K.lazyProduct(P.middleRows<3>(kPosition));
  P -= (gained + gained.transpose()) / 2;
}

}  // namespace qz::tilt
