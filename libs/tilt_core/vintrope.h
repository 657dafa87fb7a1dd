// The tilt core: attitude of a survey pole from an IMU and RTK positions, and the calibration of
// the IMU's mounting while the pole swings about its tip.
//
// There is one core per process. Call it from one thread only. It is tuned for 200 samples a
// second, allocates nothing per sample, and keeps its calibration in
// /data/app/conf/vtp_config_file.txt.
#pragma once

#include <cstdint>

#include "libs/tilt_core/records.h"

namespace qz::tilt {
extern "C" {

// Loads the stored calibration and sets the default lever arm and initialisation level.
void Vintrope_init();

// One IMU sample. The output is written only when the input holds a new GNSS epoch, the log always.
void Vintrope_run(const ZARPO_STRUCT* zarpo_input, SURVEY_TILT* vintrope_output,
                  SURVEY_TILT_LOG* log_output);

// Copies at most `len` bytes of the version line, with no terminator, and returns their count.
int Vintrope_version(char* board_type, int len);

// The range of ground speeds, in m/s, after which a heading is first picked. Between 0 and 2.
void Vintrope_set_initlevel(float in);
float Vintrope_get_initlevel();

// Posts a Command for the next run. Of several between two runs only the last is acted on, and one
// posted before the first run is not.
void Vintrope_cmd(std::uint8_t cmd);

// The installation in use. A roll of 5 degrees or more is ignored.
void Vintrope_param_set(const VINTROPE_PARAM* vintrope_param);
void Vintrope_param_get(VINTROPE_PARAM* vintrope_param);

// From the IMU to the antenna, in metres.
void Vintrope_leverArm_set(float lever_arm_x, float lever_arm_y, float lever_arm_z);
void Vintrope_leverArm_get(float* lever_arm_x, float* lever_arm_y, float* lever_arm_z);

// The stored installation. 1 when it comes from a completed calibration, else 0.
int Vintrope_Read_Param(VINTROPE_PARAM* vintrope_param);

}  // extern "C"
}  // namespace qz::tilt
