#include "libs/inclino/api/inclino.h"
#include "libs/inclino/calibration/level_table.h"
#include "libs/inclino/calibration/six_position.h"

namespace qz::inclino {
namespace {

struct Library {
  LevelTableCalibration level_table;
  SixPositionCalibration six_position;
};

Library& library() {
  static Library instance;
  return instance;
}

}  // namespace
}  // namespace qz::inclino

using qz::inclino::library;

int VIDO_InstallAngleErr_Cal_struct_v2(const tilt_data_double* in, tilt_calib_result* out,
                                       const char* rawlog_path, int imutype) {
  return library().level_table.add(*in, *out, rawlog_path, imutype);
}

int VIDO_InstallAngleErr_Cal_struct_v3(const tilt_data_double* in, tilt_calib_result* out,
                                       const char* rawlog_path, int imutype) {
  return library().six_position.add(*in, *out, rawlog_path, imutype);
}
