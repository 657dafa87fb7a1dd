// The estimator's covariance: its start, its propagation and its floors.

#include "libs/tilt_core/kf15_estimator.h"

namespace qz::tilt {
namespace {

using KF = KF15_ESTIMATOR;

constexpr float kMilliG = KF::kGravity / 1000;

// The IMU's noise: correlation times in seconds, and variances.
constexpr float Tg = 300;
constexpr float Ta = 600;
// The third axis has four times the variance of the other two, that is twice the deviation. The
// accelerometer's values below keep the same ratio.
constexpr float gyro_arw[] = {3.807718e-5f, 3.807718e-5f, 1.5230873e-4f};
constexpr float accel_vrw[] = {0.00125f, 0.00125f, 0.005f};
// Five degrees per hour, turned into radians per second and squared.
constexpr float gyro_bias_driving_noise = sq(radians(5.0f / 3600));
constexpr float acc_bias_driving_noise = sq(2e-4f);
// Applies to a variance, so the deviation grows by the root of 600, about 24.5.
constexpr float kOverRangeNoiseFactor = 600;

// The first-order transition over one step. Most of its blocks are zero, so it is applied block by
// block.
struct Transition {
  mat3 rotation;  // each of these times the step
  mat3 force_cross;
  mat3 rotated_rate;
  mat3 rotated_force;
  float dt;

  // Multiplies by the transition without forming the 21 by 21 matrix. The rows are read from `m`
  // and written to `product`, so that no block sees another's update. The scale-factor rows pass
  // through unchanged, as those errors are modelled as constant.
  KF::Covariance operator*(const KF::Covariance& m) const {
    const auto rows = [&m](KF::State first) { return m.middleRows<3>(first); };
    KF::Covariance product = m;
    product.middleRows<3>(KF::kAttitude) -=
        rotation.lazyProduct(rows(KF::kGyroBias)) + rotated_rate.lazyProduct(rows(KF::kGyroScale));
    product.middleRows<3>(KF::kVelocity) += force_cross.lazyProduct(rows(KF::kAttitude)) +
                                            rotation.lazyProduct(rows(KF::kAccelBias)) +
                                            rotated_force.lazyProduct(rows(KF::kAccelScale));
    // The position state counts up while velocity counts down, hence the minus on the third axis.
    product.middleRows<3>(KF::kPosition) += vec3(dt, dt, -dt).asDiagonal() * rows(KF::kVelocity);
    // The biases fade towards zero with their correlation time: a step of 0.01 s multiplies the
    // gyro's by 1 - 0.01 / 300.
    product.middleRows<3>(KF::kGyroBias) *= 1 - dt / Tg;
    product.middleRows<3>(KF::kAccelBias) *= 1 - dt / Ta;
    return product;
  }
};

// Drops every correlation.
void set_deviations(KF::Covariance& P, const KF::StateVector& deviations) {
  P = deviations.cwiseAbs2().asDiagonal();
}

}  // namespace

void KF15_ESTIMATOR::initial_covariance() {
  // While calibrating, the alignment starts the gyro bias from zero instead of a known value, so
  // it needs a wider deviation.
  const vec3 gyro_bias = sensor.calibrating() ? vec3(0.3f, 0.3f, 0.2f) : vec3(0.1f, 0.1f, 0.1f);
  // The scale factors keep a deviation of zero. With no noise added to them either, the filter
  // leaves them alone until `re_initial_alignment` opens one of them.
  StateVector deviations = StateVector::Zero();
  deviations.segment<3>(kAttitude) = vec3(1, 1, 15) * kRadPerDeg;
  deviations.segment<3>(kVelocity).setConstant(0.1f);
  deviations.segment<3>(kPosition).setConstant(0.1f);
  deviations.segment<3>(kGyroBias) = gyro_bias * kRadPerDeg;
  deviations.segment<3>(kAccelBias) = vec3(2, 2, 5) * kMilliG;
  set_deviations(P, deviations);
}

// Runs once per alignment, when the heading has converged. Only the covariance restarts: roll and
// pitch keep their deviations, the rest get tight ones, and the navigator's own state stays.
// Setting `reInit` prevents a second run and lets the estimator survive the loss of the RTK fix.
void KF15_ESTIMATOR::re_initial_alignment() {
  StateVector deviations = StateVector::Zero();
  deviations.head<2>() = P.diagonal().head<2>().cwiseSqrt();
  deviations[kHeading] = radians(1.5f);
  deviations.segment<3>(kVelocity).setConstant(0.02f);
  deviations.segment<3>(kPosition).setConstant(0.02f);
  deviations.segment<3>(kGyroBias).setConstant(radians(0.1f));
  deviations.segment<3>(kAccelBias) = vec3(1, 1, 2) * kMilliG;
  deviations[kGyroScale + 2] = 0.001f;
  set_deviations(P, deviations);
  reInit = true;
}

void KF15_ESTIMATOR::time_up_data() {
  const vec3 force = specific_force();
  const mat3 rotation = cnb * DT;
  const Transition transition{rotation, skew(rotation * force), rotation * body_rate().asDiagonal(),
                              rotation * force.asDiagonal(), DT};
  // With P symmetric, F(FP)ᵀ equals FPFᵀ, so applying the block product twice is enough.
  const Covariance nextP = transition * (transition * P).transpose();
  // Mirrors the upper triangle, so rounding can't erode the symmetry that the line above relies
  // on.
  P = nextP.selfadjointView<Eigen::Upper>();

  StateVector noise = StateVector::Zero();
  noise.segment<3>(kAttitude) = vec3(gyro_arw);
  noise.segment<3>(kVelocity) = vec3(accel_vrw);
  noise.segment<3>(kGyroBias).setConstant(gyro_bias_driving_noise);
  noise.segment<3>(kAccelBias).setConstant(acc_bias_driving_noise);
  const bool clips = sensor.IMU_TYPE == 16460 || sensor.IMU_TYPE == 42652;
  // Beyond its range the gyro no longer tells how far the pole has turned, so the heading's
  // uncertainty must grow much faster.
  if (clips && std::abs(sensor._imu.gyro[2]) > gyro_range()) {
    noise[kHeading] *= kOverRangeNoiseFactor;
  }
  P.diagonal() += noise * sq(DT);

  constexpr float kUnits[] = {kDegPerRad, 1, 1, kDegPerRad, 1 / kMilliG, 1000, 1000};
  // `i / 3` finds the unit of the triple: state 10 belongs to the gyro bias and takes entry 3,
  // degrees. Corrections later in the same sample show up here only at the next one.
  for (int i = 0; i < kStates; ++i) P_diag[i] = fast_sqrtf(P(i, i)) * kUnits[i / 3];
  imu_bias << eb * kDegPerRad, db / kMilliG;
}

void KF15_ESTIMATOR::pk_constrain() {
  if (sensor.calibrating()) return;
  const bool steep = titlt > kSteepTilt;
  for (const int i : {0, 1}) {
    // The floor has a gap: a deviation of 0.05 degrees is lifted to 0.2, whereas 0.15 stays as it
    // is.
    if (steep && P(i, i) < sq(radians(0.1f))) P(i, i) = sq(radians(0.2f));
  }
  const vec3 least_velocity = steep ? vec3(0.03f, 0.03f, 0.03f) : vec3(0.006f, 0.006f, 0.015f);
  auto velocity = P.diagonal().segment<3>(kVelocity);
  // Keeps the filter from growing so sure of its velocity that new positions hardly move it. Only
  // the diagonal is raised, which can't make the covariance indefinite.
  velocity = velocity.cwiseMax(least_velocity.cwiseAbs2());
}

}  // namespace qz::tilt
