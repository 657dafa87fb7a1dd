// The library's two files in /data/app/conf: vido_tiltmeasure.cfg holds the calibration, and
// vido_tiltmeasure_IMU.cfg noise figures and the number of the next debug folder.
#pragma once

#include "libs/inclino/config/number_file.h"

namespace qz::inclino {

NumberFile& calibration_file();
NumberFile& imu_file();

// Whether the file was loaded.
bool init_config();
bool init_config_imu();
// Replace the file by its defaults.
void generate_default_config();
void generate_default_config_imu();
// The one, or failing that the other.
void load_or_generate_config();
void load_or_generate_config_imu();

inline void creat_config() { calibration_file().create(); }
inline void creat_config_imu() { imu_file().create(); }
inline bool save_config() { return calibration_file().save(); }
inline bool save_config_imu() { return imu_file().save(); }

// Every value has a config_get_NAME(), which gives 0 when it is absent, and a config_set_NAME(v),
// which rewrites the file and tells whether the value is stored.
// clang-format off
#define INCLINO_VALUE(type, getter, file, name, key)             \
  inline type config_get_##name() { return file().getter(key); } \
  [[nodiscard]] inline bool config_set_##name(type value) { return file().set({{key, value}}); }
#define INCLINO_NUMBER(file, name, key) INCLINO_VALUE(double, get, file, name, key)
#define INCLINO_INTEGER(file, name, key) INCLINO_VALUE(int, get_int, file, name, key)

// gyo_KINDx to acc_KINDz, which are "gxKIND" to "azKIND" of the object.
#define INCLINO_AXIS(VALUE, file, object, kind, model, axis) \
  VALUE(file, gyo_##kind##axis##model, object ".g" #axis #kind) \
  VALUE(file, acc_##kind##axis##model, object ".a" #axis #kind)
#define INCLINO_AXES(VALUE, file, object, kind, model) \
  INCLINO_AXIS(VALUE, file, object, kind, model, x)    \
  INCLINO_AXIS(VALUE, file, object, kind, model, y)    \
  INCLINO_AXIS(VALUE, file, object, kind, model, z)

#define INCLINO_MODEL(object, model)                               \
  INCLINO_AXES(INCLINO_NUMBER, imu_file, object, noise, model)     \
  INCLINO_AXES(INCLINO_NUMBER, imu_file, object, walk, model)      \
  INCLINO_AXES(INCLINO_NUMBER, imu_file, object, stability, model) \
  INCLINO_AXES(INCLINO_INTEGER, imu_file, object, shaft, model)    \
  INCLINO_AXES(INCLINO_NUMBER, imu_file, object, mult, model)

#define INCLINO_VARIANCES(direction, solution)                                             \
  INCLINO_NUMBER(imu_file, varvel##direction##_##solution, "gps.varv" #direction #solution) \
  INCLINO_NUMBER(imu_file, varpos##direction##_##solution, "gps.varpos" #direction #solution)
#define INCLINO_SOLUTION(solution) \
  INCLINO_VARIANCES(e, solution) INCLINO_VARIANCES(n, solution) INCLINO_VARIANCES(u, solution)

// In rad/s, m/s² and radians.
INCLINO_AXES(INCLINO_NUMBER, calibration_file, "imu", staticbias, )
INCLINO_NUMBER(calibration_file, installangle_pitch, "installangle.pitch")
INCLINO_NUMBER(calibration_file, installangle_roll, "installangle.roll")

INCLINO_MODEL("ADIS6465", _ADIS16465)
INCLINO_MODEL("IMU381", _IMU381)
INCLINO_INTEGER(imu_file, filenum, "file.num")
INCLINO_INTEGER(imu_file, savefile, "savefile.option")

// These are not in the default file.
INCLINO_AXES(INCLINO_NUMBER, imu_file, "imu", std, )
INCLINO_NUMBER(imu_file, leverx, "imu.leverx")
INCLINO_NUMBER(imu_file, levery, "imu.levery")
INCLINO_NUMBER(imu_file, leverz, "imu.leverz")
INCLINO_SOLUTION(fix)
INCLINO_SOLUTION(float)
INCLINO_SOLUTION(single)
INCLINO_INTEGER(imu_file, numstate, "kf.numstate")
INCLINO_INTEGER(imu_file, numobs, "kf.numobs")
// clang-format on

#undef INCLINO_SOLUTION
#undef INCLINO_VARIANCES
#undef INCLINO_MODEL
#undef INCLINO_AXES
#undef INCLINO_AXIS
#undef INCLINO_INTEGER
#undef INCLINO_NUMBER
#undef INCLINO_VALUE

}  // namespace qz::inclino
