/*
 * Runs an attitude filter and a bank of tilt estimators that differ in their starting heading, and
 * settles on the one that fits best. After init, run is called for each input at 200 a second; it
 * fills the output when the GNSS time has changed and the log every time. Commands pass through
 * sensor._survey, where post leaves them for the next run. Settings exist twice: as floats in
 * parameters, which are what gets saved, and as scaled integers in sensor._survey, the working
 * copy.
 */
#include "libs/tilt_core/core.h"

#include "libs/tilt_core/math/statistics.h"

namespace qz::tilt {
namespace {

using KF = KF15_ESTIMATOR;

constexpr std::uint32_t kRunsPerSecond = 200;
// 120,000 runs, or ten minutes.
constexpr std::uint32_t kRunsPerWrite = 600 * kRunsPerSecond;
constexpr float kCalmRate = 50;    // degrees/s, under which the filters may start
constexpr float kRestartRate = 5;  // and under which a deferred restart happens
constexpr std::uint32_t kBiasSaveIntervalMs = 10'000;
constexpr std::uint32_t kStillSecondsForBias = 10;
constexpr float kLargestInstallationRoll = 5;  // degrees

// 1.25 becomes 1250. An int16 reaches only 32.767 units this way.
std::int16_t thousandths(float value) { return truncated<std::int16_t>(value * 1000); }

}  // namespace

void Core::init() {
  load_parameters();
  apply_parameters();
  // In thousandths, as set_lever_arm stores them: 0.010, -0.045 and -0.030.
  sensor._survey.gps_pos_x = 10;
  sensor._survey.gps_pos_y = -45;
  sensor._survey.gps_pos_z = -30;
  // In hundredths, as in set_init_level, so 0.5.
  sensor._survey.init_level = 50;
}

void Core::run(const ZARPO_STRUCT& input, SURVEY_TILT& output, SURVEY_TILT_LOG& log) {
  if (++index % kRunsPerSecond == 0) parameters.p[WORKING_COUNT] += 1;
  if (index % kRunsPerWrite == 0) parameters.configParam_write();

  take_input(input);
  vintrope_run();
  if (sensor._gps.itow != last_rtk_time) fill_output(input._gps, output);
  // Between GNSS epochs this is the accuracy that the caller's output still holds from before.
  fill_log(output.accuracy, log);
  last_rtk_time = sensor._gps.itow;
}

void Core::post(std::uint8_t command) {
  // vintrope_run obeys when this time changes, not when the code does, so a command can be
  // repeated at a later time. Of two posts before the next run only the second is seen.
  sensor._survey.command_time = sensor._imu.time_gps_ms;
  sensor._survey.st = command;
}

void Core::vintrope_run() {
  const float rate = sensor.gyro().norm();
  // Counts runs in a row: a single one without a fix or with too fast a rotation starts again from
  // 0. It takes 201, just over a second, to set run_flag, which later movement does not withdraw.
  static_count = sensor._gps.fixtype != kNoFix && rate < kCalmRate ? static_count + 1 : 0;
  if (static_count > kRunsPerSecond) run_flag = true;

  // A deferred restart waits in st, for which obey has no case, until the pole is calm enough.
  // Changing st to kRestart then keeps it from being repeated on every calm run.
  if (sensor._survey.st == kRestartWhenStill && rate < kRestartRate) {
    restart_bank();
    sensor._survey.st = kRestart;
  }
  if (sensor._survey.command_time != last_command_time) obey();
  last_command_time = sensor._survey.command_time;

  qekf.ZUPT_detector();
  qekf.QEKF_BIAS_CALIB();
  if (run_flag) qekf.QEAHRSUpdate();
  if (qekf.run_count > kRunsPerSecond) {
    for (KF& estimator : kf) estimator.estimator_update();
  }
  select_estimator();

  // The interval keeps a long standstill from writing the parameters on every run.
  if (sensor.zupt && qekf.bias_count > kStillSecondsForBias &&
      sensor.ms_since(last_save_time) > kBiasSaveIntervalMs) {
    gyro_bias_save();
    last_save_time = sensor._imu.time_gps_ms;
  }
}

void Core::obey() {
  switch (sensor._survey.st) {
    case kStop:
      for (KF& estimator : kf) {
        estimator.self_out = false;
        estimator.init_done = KF::kStopped;
      }
      break;
    case kRestart:
      restart_bank();
      break;
    case kStartCalibration:
      restart_bank();
      for (KF& estimator : kf) estimator.inst_est_init();
      // Clears only the working copy; the biases in parameters are not touched here.
      for (int i = 0; i < 3; ++i) sensor._survey.acc_bias[i] = sensor._survey.gyro_bias[i] = 0;
      break;
    case kFinishCalibration:
      for (KF& estimator : kf) estimator.init_done = KF::kStopped;
      survey_save();
      break;
  }
}

void Core::restart_bank() {
  for (std::size_t k = 0; k < kEstimators; ++k) {
    kf[k].Deinit();
    // Spreads the starting headings evenly over the circle, so that one is near the true heading
    // whatever it is. Four estimators would start at 0, 90, 180 and 270 degrees.
    kf[k].init_yaw = 360 / kEstimators * k;
  }
}

// The first estimator's progress stands for the bank's.
void Core::select_estimator() {
  const KF& first = kf[0];
  const float speed_range = first.max_vel - first.min_vel;
  const float heading_deviation = first.P_diag[KF::kHeading];
  if (first.init_done == KF::kAligned && speed_range > init_level() && heading_deviation < 1.5f) {
    pick(KF::kProvisional);
  }
  // Read after the first choice, which may just have changed the stage. A speed range of 1.2 with
  // a deviation of 0.7 thus reaches the final choice in the same run.
  const bool undecided = first.init_done == KF::kAligned || first.init_done == KF::kProvisional;
  if (undecided && speed_range > 1 && heading_deviation < 0.8f) {
    pick(KF::kFinal);
    for (KF& estimator : kf) estimator.self_out = &estimator != &get_kf();
  }
}

// The smallest innovation sum marks the estimator whose predictions agree best with the
// measurements. All of them get the new stage, which is why select_estimator can read it from the
// first.
void Core::pick(KF::Stage stage) {
  std::array<float, kEstimators> sums;
  std::ranges::transform(kf, sums.begin(), &KF::innov_sum);
  kf_index = stat_min_f32(sums).index;
  for (KF& estimator : kf) estimator.init_done = stage;
}

void Core::load_parameters() {
  parameters.configInit();
  vintrope_init_param_flag = true;
}

void Core::apply_parameters() {
  const auto& p = parameters.p;
  SURVEY_STRUCT& survey = sensor._survey;
  // The parameters hold radians, the survey thousandths of a degree: 0.02 rad is 1.1459 degrees,
  // stored as about 1145.
  survey.inst_att[0] = thousandths(degrees(p[INSTALL_ERR_ALPHA]));
  survey.inst_att[1] = thousandths(degrees(p[INSTALL_ERR_BEAT]));
  for (int i = 0; i < 3; ++i) {
    // Already in thousandths in the parameters, unlike the gyro bias, which is scaled here.
    survey.acc_bias[i] = truncated<std::int16_t>(p[KF_ACCX_BIAS + i]);
    survey.gyro_bias[i] = thousandths(p[KF_GYROX_BIAS + i]);
  }
}

void Core::survey_save() {
  const KF& selected = get_kf();
  // An unfinished calibration leaves the parameters and the working copy as they are.
  if (selected.calib_percent != 100) return;
  auto& p = parameters.p;
  std::ranges::copy(selected.imu_bias, &p[KF_GYROX_BIAS]);
  p[INSTALL_ERR_ALPHA] = selected.Xk[3];
  p[INSTALL_ERR_BEAT] = selected.Xk[4];
  p[CALIB_FLAG] = ParameterSet::kCalibrated;
  parameters.configParam_write();
  // Brings the working copy into line with what was just saved.
  apply_parameters();
}

void Core::gyro_bias_save() {
  for (int i = 0; i < 3; ++i) {
    parameters.p[KF_GYROX_BIAS + i] = sensor.online_bias[i];
    // Sets the gyro bias alone. apply_parameters would also put the stored angles and
    // accelerometer bias back over those given to set_installation.
    sensor._survey.gyro_bias[i] = thousandths(sensor.online_bias[i]);
  }
  parameters.configParam_write();
}

bool Core::set_init_level(float level) {
  // Written so that a NaN is refused as well. A level of 0.5 is stored as 50.
  if (!(level > 0 && level < 2)) return false;
  sensor._survey.init_level = truncated<std::uint16_t>(level * 100);
  return true;
}

void Core::set_installation(const VINTROPE_PARAM& installation) {
  // A roll of 5 degrees or more, or a NaN, changes nothing and leaves kInstallationGiven unset.
  if (!(std::abs(installation.inst_roll_deg) < kLargestInstallationRoll)) return;
  SURVEY_STRUCT& survey = sensor._survey;
  survey.inst_att[0] = thousandths(installation.inst_roll_deg);
  survey.inst_att[1] = thousandths(installation.inst_pitch_deg);
  for (int i = 0; i < 3; ++i) {
    survey.acc_bias[i] = thousandths(installation.accel_bias[i]);
    survey.gyro_bias[i] = thousandths(installation.gyro_bias[i]);
  }
  param_get |= kInstallationGiven;
}

// The inverse of set_installation, from the working copy, so values come back only to about a
// thousandth.
VINTROPE_PARAM Core::installation() const {
  const SURVEY_STRUCT& survey = sensor._survey;
  VINTROPE_PARAM installation{survey.inst_att[0] * 0.001f, survey.inst_att[1] * 0.001f};
  for (int i = 0; i < 3; ++i) {
    installation.accel_bias[i] = survey.acc_bias[i] * 0.001f;
    installation.gyro_bias[i] = survey.gyro_bias[i] * 0.001f;
  }
  return installation;
}

void Core::set_lever_arm(const Vector3f& lever_arm) {
  sensor._survey.gps_pos_x = thousandths(lever_arm.x);
  sensor._survey.gps_pos_y = thousandths(lever_arm.y);
  sensor._survey.gps_pos_z = thousandths(lever_arm.z);
  param_get |= kLeverArmGiven;
}

Vector3f Core::lever_arm() const { return to_vector3(sensor.lever_arm()); }

// Reads the saved parameters, not the working copy, so what set_installation was given does not
// show here. It loads them itself when init has not yet run. The installation is filled in even
// when the result is false.
bool Core::read_stored_installation(VINTROPE_PARAM& installation) {
  if (!vintrope_init_param_flag) load_parameters();
  const auto& p = parameters.p;
  installation = {degrees(p[INSTALL_ERR_ALPHA]), degrees(p[INSTALL_ERR_BEAT])};
  for (int i = 0; i < 3; ++i) {
    installation.accel_bias[i] = p[KF_ACCX_BIAS + i] * 0.001f;
    installation.gyro_bias[i] = p[KF_GYROX_BIAS + i];
  }
  return parameters.calibrated();
}

}  // namespace qz::tilt
