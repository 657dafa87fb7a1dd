#pragma once

#include <vector>

#include "libs/inclino/calibration/samples.h"

namespace qz::inclino {

// VIDO_InstallAngleErr_Cal_struct_v2. Once it has its samples it judges the same ones again at
// every call.
class LevelTableCalibration {
 public:
  enum Result {
    kNotStored = -1,
    kStored = 0,
    kCollecting,
    kAccNoise,
    kGyroNoise,
    kAccPeak,
    kGyroPeak,
    kNotLevel,
    kGyroBias,
    kAccBias,
  };

  Result add(const tilt_data_double& in, tilt_calib_result& out, const char* rawlog_path,
             int imutype);

 private:
  Result evaluate(tilt_calib_result& out);

  TextLog raw_log_;
  std::vector<Eigen::Vector3d> acc_, gyro_;
};

}  // namespace qz::inclino
