#pragma once

#include <array>
#include <utility>

#include "libs/tilt_core/kf15_estimator.h"
#include "libs/tilt_core/parameters.h"
#include "libs/tilt_core/qekf.h"

namespace qz::tilt {

// All of the tilt core's state, behind the functions of vintrope.h.
//
// An IMU of this grade cannot find north by itself. So nine estimators start 40 degrees apart, and
// the one whose path agrees best with the GNSS positions is kept.
class Core {
 public:
  static constexpr std::uint32_t kVersion = 3210;

  void init();
  void run(const ZARPO_STRUCT& input, SURVEY_TILT& output, SURVEY_TILT_LOG& log);
  void post(std::uint8_t command);

  bool set_init_level(float level);
  float init_level() const { return sensor._survey.init_level * 0.01f; }
  void set_installation(const VINTROPE_PARAM& installation);
  VINTROPE_PARAM installation() const;
  void set_lever_arm(const Vector3f& lever_arm);
  Vector3f lever_arm() const;
  // Whether it comes from a completed calibration.
  bool read_stored_installation(VINTROPE_PARAM& installation);

 private:
  static constexpr std::size_t kEstimators = 9;
  // Bits of `param_get`.
  static constexpr std::int32_t kLeverArmGiven = 1;
  static constexpr std::int32_t kInstallationGiven = 2;

  // core.cpp
  void vintrope_run();
  void obey();
  void restart_bank();
  void select_estimator();
  void pick(KF15_ESTIMATOR::Stage stage);
  const KF15_ESTIMATOR& get_kf() const { return kf[kf_index]; }
  void load_parameters();
  void apply_parameters();
  void survey_save();
  void gyro_bias_save();

  // core_packets.cpp
  void take_input(const ZARPO_STRUCT& input);
  Quality quality() const;
  void fill_output(const GPS_STRUCT_ZARPO& solution, SURVEY_TILT& output) const;
  KF_STRUCT estimator_record(std::int32_t accuracy) const;
  void fill_log(std::int32_t accuracy, SURVEY_TILT_LOG& log) const;

  template <std::size_t... kIndex>
  std::array<KF15_ESTIMATOR, kEstimators> make_bank(std::index_sequence<kIndex...>) {
    return {KF15_ESTIMATOR((void(kIndex), sensor))...};
  }

  SENSOR_STRUCT sensor;
  ParameterSet parameters;
  bool vintrope_init_param_flag = false;
  std::int32_t param_get = 0;

  QEKF qekf{sensor};
  std::array<KF15_ESTIMATOR, kEstimators> kf = make_bank(std::make_index_sequence<kEstimators>());
  std::size_t kf_index = 0;

  std::uint64_t index = 0;  // of the run
  std::uint32_t static_count = 0;
  bool run_flag = false;  // there has been a second of calm with a fix; never cleared
  std::uint32_t last_command_time = 0;
  std::uint32_t last_save_time = 0;
  std::uint32_t last_rtk_time = 0;
};

}  // namespace qz::tilt
