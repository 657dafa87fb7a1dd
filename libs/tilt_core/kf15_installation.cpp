// The calibration of the installation angles. The tip rests on one point while the pole swings, so
// the antenna moves on a sphere; a second Kalman filter fits that sphere to the attitudes.

#include "libs/tilt_core/kf15_estimator.h"
#include "libs/tilt_core/math/statistics.h"

namespace qz::tilt {
namespace {

// Far above the settled limit, so a single unfilled slot keeps the largest residual too high. A
// round can thus end only after 20 fresh measurements.
constexpr float kNoResidual = 99.99f;
constexpr float kSettledResidual = 0.04f;      // m
constexpr float kAntennaVariance = sq(0.05f);  // m²
constexpr std::int32_t kSwingSamples = 1400;
constexpr std::uint32_t kPauseSamples = 50;

}  // namespace

void KF15_ESTIMATOR::inst_est_init() {
  if (!sensor.rtk_fixed()) return;
  calib_init_pos = sensor.position();
  const float length = sensor._survey.len * 0.001f;
  // The third entry is chosen so that an upright pole predicts the antenna's height: at 50 m with
  // a 1.8 m pole it is -48.2, and 1.8 + 48.2 gives 50.
  Xk << 0, 0, length - calib_init_pos[2], 0, 0, length;
  Pk.setZero();
  // The length's variance of zero keeps it at the configured value; the filter never corrects it.
  Pk.diagonal() << sq(0.3f), sq(0.3f), sq(0.3f), sq(radians(0.5f)), sq(radians(0.5f)), 0;
  resdl_buf.fill(kNoResidual);
  inov_count = 0;
  calib_percent = 0;
  inst_init = true;
}

void KF15_ESTIMATOR::inst_est_update() {
  if (!sensor.calibrating()) return;
  // Losing the RTK fix abandons the calibration, and a new `inst_est_init` is needed to resume.
  if (!sensor.rtk_fixed()) {
    inst_init = false;
    sensor._survey.st = kStop;
  }
  if (!inst_init || !(sensor._gps.gspeed > kMovingSpeed && P_diag[kHeading] < 1)) return;

  if (calib_percent == 5 && maneuver_count > kSwingSamples) {
    calib_percent = 25;
    resdl_buf.fill(kNoResidual);
  }
  if (calib_percent < 25 || calib_percent > 99 || horizontal_innovation() >= kSettledInnovation ||
      GPS_DELAY >= kOldestEpoch) {
    return;
  }

  measure_installation();
  advance_calibration();
  for (const int i : {0, 1}) {
    // Thousandths of a degree: 0.5 degrees is stored as 500.
    sensor._survey.inst_att[i] = truncated<std::int16_t>(degrees(Xk[3 + i]) * 1000);
  }
}

void KF15_ESTIMATOR::measure_installation() {
  const Eigen::Vector3d antenna = sensor.position();
  // Runs from the antenna to the starting point, so north and east are negated. Together with the
  // height, which is down negated, this matches the minus identity in `Hk`.
  const Eigen::Vector3d way =
      (calib_init_pos - antenna) * kRadiansPerDegree * (kMeanRadius + antenna[2]);
  const vec3 Zk(way[0], way[1] * std::cos(static_cast<float>(antenna[0] * kRadiansPerDegree)),
                antenna[2]);

  mat3 C;
  att2cnb(attitude_at(epoch_lag()) * kRadPerDeg, C);
  fixmat::Matrix<float, 3, 6> Hk;
  // The columns belong to the tip's position, the two installation angles and the length. A small
  // roll or pitch of the installation shifts the antenna sideways by the pole's length times the
  // angle.
  Hk << -mat3::Identity(), -Xk[5] * C.col(1), Xk[5] * C.col(0), C.col(2);

  const mat3 S = Hk * Pk * Hk.transpose() + kAntennaVariance * mat3::Identity();
  const fixmat::Matrix<float, 6, 3> gain = Pk * Hk.transpose() * fixmat::inv<float, 3>(S);
  const vec3 innovation = Zk - Hk * Xk;
  // The residual is taken before the correction and leaves out the height.
  resdl_buf[inov_count] = innovation.head<2>().norm();
  inov_count = (inov_count + 1) % resdl_buf.size();
  Xk += gain * innovation;
  // `Pk` stands on both sides, so the product is evaluated before it is subtracted.
  Pk -= (gain * Hk * Pk).eval();
}

// Three rounds of a pause and a bout of swinging, each until the filters have settled further.
void KF15_ESTIMATOR::advance_calibration() {
  // The worst of the last 20 residuals counts, so one outlier holds the round up.
  const float residual = stat_max_f32(resdl_buf).value;
  const float accel_bias = P_diag.segment<2>(kAccelBias).norm();
  const struct {
    std::int32_t pausing, swinging, done;
    bool settled;
  } rounds[] = {
      {25, 30, 50, P_diag[kHeading] < 0.8f && accel_bias < 0.8f},
      {50, 55, 75, P_diag[kGyroBias + 2] < 0.05f && accel_bias < 1},
      {75, 80, 100, accel_bias < 0.8f},
  };
  for (const auto& round : rounds) {
    if (calib_percent == round.pausing && noRotating_count > kPauseSamples) {
      calib_percent = round.swinging;
      // The swinging has to be done after the pause; samples from before it don't count.
      maneuver_count = 0;
    }
    if (calib_percent == round.swinging && round.settled && residual < kSettledResidual &&
        maneuver_count > kSwingSamples) {
      calib_percent = round.done;
      // Makes the next round prove itself with residuals of its own.
      resdl_buf.fill(kNoResidual);
    }
  }
  // Ends the updates, so the angles found stay as they are.
  if (calib_percent == 100) inst_init = false;
}

}  // namespace qz::tilt
