#pragma once

#include <array>
#include <vector>

#include "libs/inclino/calibration/samples.h"

namespace qz::inclino {

struct calibratedata_t {
  void free() { *this = {}; }

  // The specific force on the faces +z, -z, +y, -y, +x and -x.
  std::array<std::vector<Eigen::Vector3d>, 6> faces;
  // The last rest, upright.
  std::vector<Eigen::Vector3d> acc, gyro;
};

// VIDO_InstallAngleErr_Cal_struct_v3.
class SixPositionCalibration {
 public:
  // Between kCollecting and kRestComplete lie the numbers of the faces.
  enum Result { kFailed = -1, kCollecting = 0, kRestComplete = 7, kStored = 8 };

  int add(const tilt_data_double& in, tilt_calib_result& out, const char* rawlog_path, int imutype);

 private:
  int collect(const CLCData& epoch);
  Result evaluate(tilt_calib_result& out) const;

  TextLog raw_log_;
  calibratedata_t data_;
};

}  // namespace qz::inclino
