#pragma once

#include <array>

#include "libs/tilt_core/sensor.h"

namespace qz::tilt {

// A strapdown navigator in north, east, down with a closed-loop error-state Kalman filter that RTK
// positions correct. The core runs several, each aligned to another guess of the heading, and
// steers them through the public members. Of the sensor record it writes only the command word and
// the installation angles.
class KF15_ESTIMATOR {
 public:
  enum Stage : std::int32_t {
    kStopped = -1,
    kWaiting = 0,  // for an epoch to align on
    kAligned = 1,
    kProvisional = 2,  // the core has picked a favourite
    kFinal = 3,        // the core has made its choice
  };

  // Where each triple lies in the error state: fifteen states and six scale factors.
  enum State {
    kAttitude = 0,
    kHeading = 2,
    kVelocity = 3,
    kPosition = 6,  // north, east, up
    kGyroBias = 9,
    kAccelBias = 12,
    kGyroScale = 15,
    kAccelScale = 18,
    kStates = 21,
  };
  using StateVector = fixmat::Matrix<float, kStates, 1>;
  using Covariance = fixmat::SquareMatrix<float, kStates>;

  static constexpr float kGravity = 9.7946f;

  explicit KF15_ESTIMATOR(SENSOR_STRUCT& shared) : sensor(shared) {}
  KF15_ESTIMATOR(const KF15_ESTIMATOR&) = delete;

  // Back to waiting for an alignment.
  void Deinit();
  // One IMU sample.
  void estimator_update();
  // Starts to estimate the installation angles; needs an RTK fix.
  void inst_est_init();

  // How many IMU steps old the GNSS epoch is, and the attitude (degrees) so many steps back.
  std::int32_t epoch_lag() const;
  vec3 attitude_at(std::int32_t lag) const;

  // Set by the core.
  float init_yaw = 0;     // degrees
  bool self_out = false;  // out of the race: only its bookkeeping runs
  Stage init_done = kStopped;

  // Results.
  float titlt = 0;                                     // of the pole, degrees
  vec3 att_l = vec3::Zero();                           // of the pole, radians
  vec3 vel = vec3::Zero();                             // m/s
  Eigen::Vector3d pos_corr = Eigen::Vector3d::Zero();  // of the tip: degrees and metres
  // Standard deviations in degrees, m/s, m, degrees/s, milli-g and thousandths.
  StateVector P_diag = StateVector::Zero();
  fixmat::Matrix<float, 6, 1> imu_bias = decltype(imu_bias)::Zero();  // degrees/s, milli-g
  fixmat::Matrix<float, 6, 1> innov = decltype(innov)::Zero();        // the last three: position, m
  float innov_sum = 0;          // of the horizontal ones: the lower, the better the guess
  bool overrange_flag = false;  // not yet recovered from a rate beyond the gyro's range

  // Over the last 20 epochs' ground speeds.
  float speed_std = 0, max_vel = 0, min_vel = 0;
  std::int32_t maneuver_count = 0;  // consecutive samples with a lively speed
  std::uint32_t zupt_count = 0;     // samples at a standstill

  // The installation: tip north, east and down (m), roll and pitch (radians), pole length (m).
  fixmat::Matrix<float, 6, 1> Xk = decltype(Xk)::Zero();
  std::int32_t calib_percent = 0;

 private:
  static constexpr double kRadiansPerDegree = 0.017453292519943295;
  static constexpr float kMeanRadius = 6378160;
  static constexpr double RN = 6356752;
  static constexpr double RE = 6378137;
  static constexpr float kSteepTilt = 40;             // degrees
  static constexpr float kMovingSpeed = 0.1f;         // m/s
  static constexpr float kOldestEpoch = 0.1f;         // s
  static constexpr float kSettledInnovation = 0.05f;  // m

  // kf15_estimator.cpp
  bool take_epoch();
  bool rotating() const;
  bool ready_to_align() const;
  void initial_alignment(float init_roll, float init_pitch, float yaw);
  void reset_poll();
  void request_reset();
  void strapdown_update();
  void level(const vec3& imu_attitude);
  void error_compute();
  float gyro_range() const;
  vec3 body_rate() const;
  vec3 specific_force() const;
  float horizontal_innovation() const { return root_sum_sq2(innov[3], innov[4]); }

  // kf15_covariance.cpp
  void initial_covariance();
  void time_up_data();
  void re_initial_alignment();
  void pk_constrain();

  // kf15_position.cpp
  Eigen::Vector3d metres_per_unit() const;
  Eigen::Vector3d position_innovation() const;
  void pos_gain_matrix();
  void correct_pos_states();
  void pos_meas_update();

  // kf15_installation.cpp
  void inst_est_update();
  void measure_installation();
  void advance_calibration();

  SENSOR_STRUCT& sensor;

  // The current sample and epoch.
  float DT = 0;
  float GPS_DELAY = 0.04f;  // the epoch's age, s
  vec3 gyro_meas = vec3::Zero();
  vec3 accel_meas = vec3::Zero();
  Eigen::Vector3d pos_meas = Eigen::Vector3d::Zero();
  std::uint32_t last_imu_time = 0;
  std::uint32_t last_rtk_time = 0;

  // The navigator.
  quat_vec quat = quat_vec::Identity();
  mat3 cnb = mat3::Identity();
  vec3 att = vec3::Zero();                        // degrees
  Eigen::Vector3d pos = Eigen::Vector3d::Zero();  // radians and metres
  vec3 wie_n = vec3::Zero();
  vec3 eb = vec3::Zero(), db = vec3::Zero();  // gyro and accelerometer: biases
  vec3 gs = vec3::Zero(), as = vec3::Zero();  // and scale errors
  fixmat::Matrix<float, 100, 3> att_buf = decltype(att_buf)::Zero();
  std::uint16_t buf_ptr = 0;

  // The filter.
  Covariance P = Covariance::Zero();
  fixmat::Matrix<float, kStates, 3> K = decltype(K)::Zero();
  vec3 RK_p = vec3::Zero();  // the adapted variances of the measurement
  vec3 bpk = vec3::Zero();   // the weights of their next adaptation
  bool reInit = false;       // the heading has converged since the alignment

  // The watchdog and the motion statistics.
  std::array<float, 20> speed_buf{};
  std::size_t sb_count = 0;
  std::uint32_t noRotating_count = 0;
  std::uint32_t overrange_count = 0;
  std::uint32_t last_overrange_time = 0;

  // The installation's filter.
  bool inst_init = false;
  Eigen::Vector3d calib_init_pos = Eigen::Vector3d::Zero();
  fixmat::SquareMatrix<float, 6> Pk = decltype(Pk)::Zero();
  std::array<float, 20> resdl_buf{};
  std::size_t inov_count = 0;
};

}  // namespace qz::tilt
