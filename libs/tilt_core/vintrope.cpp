/*
 * Forwards the C interface to one Core that the whole process shares, and prints what the caller
 * sets to stdout. Pointers must be valid, since the functions read or write through them directly.
 */
#include "libs/tilt_core/vintrope.h"

#include <cstdio>
#include <ctime>
#include <string>

#include "libs/tilt_core/core.h"

namespace qz::tilt {
namespace {

// The core is built by whichever entry point is called first, so none of them depends on the order
// in which static objects of other files are constructed.
Core& core() {
  static Core instance;
  return instance;
}

std::string version_line() { return "VintropeLib:" + std::to_string(Core::kVersion) + "\r\n"; }

}  // namespace

void Vintrope_init() {
  core().init();

  const std::time_t now = std::time(nullptr);
  std::tm date{};
  ::localtime_r(&now, &date);
  // std::tm counts years from 1900 and months from 0: 124 becomes 2024, and 4 becomes 5.
  const int year = date.tm_year + 1900, month = date.tm_mon + 1;
  std::fputs(version_line().c_str(), stdout);
  std::printf("yymmdd:%d,%d,%d\n", year, month, date.tm_mday);
  // Month and day take two digits each, so month 5 and day 7 end the number in 0507.
  std::printf("yymmdd:%d\n", year * 10000 + month * 100 + date.tm_mday);
}

void Vintrope_run(const ZARPO_STRUCT* zarpo_input, SURVEY_TILT* vintrope_output,
                  SURVEY_TILT_LOG* log_output) {
  core().run(*zarpo_input, *vintrope_output, *log_output);
}

int Vintrope_version(char* board_type, int len) {
  return version_line().copy(board_type, static_cast<unsigned>(len));
}

void Vintrope_set_initlevel(float in) {
  // The caller gets no return value; a refused level shows only in the printed line.
  if (core().set_init_level(in)) {
    std::printf("initlevel input:%f\n", in);
  } else {
    std::puts("input INVALID!!!");
  }
}

float Vintrope_get_initlevel() { return core().init_level(); }

void Vintrope_cmd(std::uint8_t cmd) {
  std::printf("cmd input:%d\n", cmd);
  core().post(cmd);
}

void Vintrope_param_set(const VINTROPE_PARAM* vintrope_param) {
  core().set_installation(*vintrope_param);
}

void Vintrope_param_get(VINTROPE_PARAM* vintrope_param) { *vintrope_param = core().installation(); }

void Vintrope_leverArm_set(float lever_arm_x, float lever_arm_y, float lever_arm_z) {
  core().set_lever_arm({lever_arm_x, lever_arm_y, lever_arm_z});
}

void Vintrope_leverArm_get(float* lever_arm_x, float* lever_arm_y, float* lever_arm_z) {
  const Vector3f lever_arm = core().lever_arm();
  *lever_arm_x = lever_arm.x;
  *lever_arm_y = lever_arm.y;
  *lever_arm_z = lever_arm.z;
}

int Vintrope_Read_Param(VINTROPE_PARAM* vintrope_param) {
  return core().read_stored_installation(*vintrope_param);
}

}  // namespace qz::tilt
