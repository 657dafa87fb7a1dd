#pragma once

#include <Eigen/Core>
#include <array>
#include <cstdint>

namespace qz::inclino {

// The quality of a solution as GGA gives it.
enum SolutionStatus : std::int32_t { kSingle = 1, kDifferential = 2, kRtkFixed = 4, kRtkFloat = 5 };

// One epoch inside the library: an IMU sample and the last accepted GNSS solution.
struct CLCData {
  // Zeroes all but `hms`.
  void Init();
  // At the end of an epoch: the solution stays, but is no longer new.
  void Rest();
  // From the time and position fields of an NMEA sentence. The first returns the second.
  double getHMS(double hhmmss);
  void getPOS_rad(double lat_ddmm, double lon_dddmm, double hgt);
  // Raw values are already in the library's units.
  void imuConvert() {}

  double gpstime = 0;
  std::int32_t week = 0;
  std::array<double, 6> hms{};                    // year to second
  Eigen::Vector3d pos = Eigen::Vector3d::Zero();  // latitude, longitude (radians) and height
  Eigen::Vector3d vel = Eigen::Vector3d::Zero();  // east, north, up
  std::int32_t status = 0;                        // a SolutionStatus, or a code unknown to us
  std::int32_t nsat = 0;
  double hdop = 0;
  // The noise of `vel` and `pos`, in that order and in their units.
  Eigen::Matrix<double, 6, 6, Eigen::RowMajor> R = decltype(R)::Zero();
  double rod = 0;
  double imutime = 0;
  Eigen::Vector3d acc = Eigen::Vector3d::Zero();   // m/s²
  Eigen::Vector3d gyro = Eigen::Vector3d::Zero();  // rad/s
  bool bgnss = false;                              // the solution came with this epoch
  bool bflag = false;
};

}  // namespace qz::inclino
