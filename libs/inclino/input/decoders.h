// From the caller's record to the library's epoch.
#pragma once

#include "libs/inclino/api/inclino.h"
#include "libs/inclino/input/epoch.h"
#include "libs/inclino/input/imu_models.h"

namespace qz::inclino {

enum Decoded : int { kRefused = 0, kGnssDecoded = 1, kImuDecoded = 2 };

// The sample as it is.
Decoded decode_imu(const tilt_data_double& in, CLCData& epoch);
// The sample in the model's axes and our units, and the pole's length.
Decoded decode_imu2(const tilt_data_double& in, CLCData& epoch, const TiltMeasureCfg& cfg);
// That sample less a bias, without the length.
Decoded decode_imu3(const tilt_data_double& in, CLCData& epoch, const TiltMeasureCfg& cfg,
                    const Eigen::Vector3d& accbias);

// One decoder per receiver model. Each refuses a position of all zeros and the one that it
// accepted last, and then leaves the epoch alone.
class GnssDecoders {
 public:
  Decoded decode_gnss_BD990(const tilt_data_double& in, CLCData& epoch);
  Decoded decode_gnss_UB4B0(const tilt_data_double& in, CLCData& epoch);
  Decoded decode_gnss_UM4B0(const tilt_data_double& in, CLCData& epoch);

 private:
  Eigen::Vector3d last_BD990_ = Eigen::Vector3d::Zero();
  Eigen::Vector3d last_UB4B0_ = Eigen::Vector3d::Zero();
  Eigen::Vector3d last_UM4B0_ = Eigen::Vector3d::Zero();
};

}  // namespace qz::inclino
