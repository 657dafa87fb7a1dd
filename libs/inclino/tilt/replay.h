// Recorded text lines back into the caller's record.
#pragma once

#include <cstdio>
#include <memory>
#include <span>

#include "libs/inclino/api/inclino.h"
#include "libs/inclino/input/epoch.h"
#include "libs/inclino/input/imu_models.h"
#include "libs/inclino/nav/monitors.h"

namespace qz::inclino {

// Numbers split at any of the delimiters, as strtok does (empty fields are skipped); a token that
// is no number gives 0. At most 30 values; the text is cut at 1023 characters.
int Str2Array(const char* text, const char* delims, std::span<double, 30> out);

// 0 for a line shorter than 18 characters, 1 for a GNSS line, 2 for any other (an IMU line).
int decode_rawdata(const char* line, tilt_data_double& out);

// A recorded line straight into the epoch record: 1 for an accepted GNSS line, 2 for an accepted
// IMU line, 0 otherwise. The first keeps the IMU values as they are; the others map them with the
// configuration and differ in the noise they give the solution.
class LineDecoders {
 public:
  int Buf2LCData(const char* line, CLCData& epoch);
  int Buf2LCData_BD990(const char* line, CLCData& epoch, const TiltMeasureCfg& cfg);
  int Buf2LCData_UB4B0(const char* line, CLCData& epoch, const TiltMeasureCfg& cfg);
  int Buf2LCData_UM4B0(const char* line, CLCData& epoch, const TiltMeasureCfg& cfg);

 private:
  enum class Noise { kPlain, kFloor, kReported };
  int decode(const char* line, CLCData& epoch, const TiltMeasureCfg* cfg, Noise noise,
             Eigen::Vector3d& last);

  Eigen::Vector3d last_plain_ = Eigen::Vector3d::Zero(), last_BD990_ = Eigen::Vector3d::Zero(),
                  last_UB4B0_ = Eigen::Vector3d::Zero(), last_UM4B0_ = Eigen::Vector3d::Zero();
};

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};
using ReadHandle = std::unique_ptr<std::FILE, FileCloser>;
// The counter file opened for reading; created with "10" when it is not there. Null when it cannot
// be opened.
ReadHandle ReadFile(const char* path);
// The counter file: created with "10", then 11 to 99 and again 10. -1 when it cannot be read or
// written.
int ReadDataFile(const char* path, int* n);

// The two-dimensional magnetometer calibration: mode 1 collects, mode 0 finishes.
struct MagCalibration {
  float magXMax = 0, magXMin = 0, magYMax = 0, magYMin = 0;
  float CALMAXHeading = 0, CALMINHeading = 0;
  std::int32_t magPaNum = 0;
  std::int32_t flagdeg[4] = {};
};
int Hard_Soft_MagCorrectionParas(MagCalibration& state, const double mag[2], double level, int mode,
                                 MagParas* out);

}  // namespace qz::inclino
