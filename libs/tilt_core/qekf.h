#pragma once

#include <array>

#include "libs/tilt_core/math/filters.h"
#include "libs/tilt_core/math/quaternion.h"
#include "libs/tilt_core/sensor.h"

namespace qz::tilt {

// Attitude from the IMU alone: a Kalman filter of the attitude error and the gyro bias, corrected
// towards gravity. Its heading is arbitrary. It reads the sensor record and publishes into it.
class QEKF {
 public:
  explicit QEKF(SENSOR_STRUCT& shared) : sensor(shared) {}

  // These two on every sample, in this order; QEAHRSUpdate after them once the core has started.
  void ZUPT_detector();
  void QEKF_BIAS_CALIB();
  void QEAHRSUpdate();

  std::uint32_t bias_count = 0;  // still seconds in the bias estimate
  std::uint32_t run_count = 0;   // of QEAHRSUpdate

 private:
  using Covariance = fixmat::SquareMatrix<float, 6>;
  static constexpr int kWindow = 50;

  void QEAHRSInit();
  void predict(const mat3& to_navigation, float dt);
  void correct(const mat3& to_navigation);
  void pk_constrain();

  SENSOR_STRUCT& sensor;

  BiquadLowPass3f gyro_lp{200, 1};
  BiquadLowPass3f accel_lp{200, 1};
  std::array<std::array<float, kWindow>, 6> imu_buff{};  // of the filtered values
  std::uint32_t index = 0;
  std::uint32_t last_dynamical_time = 0;
  std::array<MovingMean100, 3> bias_buf;

  bool qekf_init = false;
  bool need_reset = false;  // the gyro was over its range: start again when still
  std::uint32_t last_time = 0;
  Vector3f last_bias;
  Quaternion qnb;
  vec3 eb = vec3::Zero();  // gyro bias, rad/s
  Covariance P = Covariance::Zero();
};

}  // namespace qz::tilt
