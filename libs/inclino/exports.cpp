/*
 * Forwards the library's C-style entry points to one shared set of objects. The calibrations and
 * the two tilt entries keep their state between calls, so a caller feeds them one record per call
 * and reads progress from the returned number. The pointers to records are dereferenced at once
 * and must not be null.
 */
#include "libs/inclino/api/inclino.h"
#include "libs/inclino/calibration/level_table.h"
#include "libs/inclino/calibration/six_position.h"
#include "libs/inclino/tilt/debug_files.h"
#include "libs/inclino/tilt/entry.h"
#include "libs/inclino/tilt/replay.h"

namespace qz::inclino {
namespace {

// The two tilt entries are separate objects, so calls to one do not go through the other.
struct Library {
  LevelTableCalibration level_table;
  SixPositionCalibration six_position;
  TiltEntry tilt;
  TiltEntry extended_tilt{true};
};

Library& library() {
  // Built on the first call and kept until the program ends, so a calibration continues from call
  // to call.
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

int VIDO_PROCESS_Struct(tilt_data_double* in, tilt_result* out, int type, int imutype,
                        int gnsstype) {
  return library().tilt.run(*in, *out, type, imutype, gnsstype);
}

int VIDO_PROCESS_Struct_V2(tilt_data_double* in, tilt_result* out, unsigned option, int imutype,
                           int gnsstype, const double* pose) {
  // The option goes in the place where the other entry passes its type.
  return library().extended_tilt.run(*in, *out, int(option), imutype, gnsstype, pose);
}

int decode_rawdata(const char* line, tilt_data_double* out) {
  return qz::inclino::decode_rawdata(line, *out);
}

int VIDO_set_savefile(int on) {
  qz::inclino::debug_files().saving = on != 0;
  return 1;
}

const char* getversion() { return "Tilt_LIB_3.2.0"; }
