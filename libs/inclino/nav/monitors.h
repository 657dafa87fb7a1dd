// Monitors of the IMU and the filter. Their state is process-wide, one set per function.
#pragma once

#include <Eigen/Core>
#include <array>
#include <cstdint>
#include <deque>
#include <span>

namespace qz::inclino {

using Eigen::Vector3d;

// A record of filter standard deviations; the process uses the first 15.
using dou_vector = std::array<double, 30>;

// 0 in range, 1 warning, 2 over range for long enough to restart; reset 1 starts again (and gives
// 0). For the IMU families in general, the ADIS16465 and the IMU381.
int bIMUoverrange(const Vector3d& acc, const Vector3d& gyro, int reset);
int bIMUoverrange_16465(const Vector3d& acc, const Vector3d& gyro, int reset);
int bIMUoverrange_381(const Vector3d& acc, const Vector3d& gyro, int reset);

// 1 when the norm of a or w exceeds the quiet level that was learned for it.
int bIMUbiasconver3(const Vector3d& a, const Vector3d& w, int reset);
int bIMUbiasconver2(const Vector3d& a, const Vector3d& w, int reset);

// 1 when all accelerometer deviations of the last 100 samples are below 1e-4 (bit 0) and all
// gyro deviations below 2e-6 (bit 1); 0 without storing for a sample with a zero accelerometer
// axis.
int bIMUbiasconver(const Vector3d& acc, const Vector3d& gyro);

// Windowed zero-velocity detectors. SHOE answers 1 when static; ARED, AMVD and AMD answer 1 when
// their statistic reaches the threshold.
class StaticDetect {
 public:
  enum Type { kShoe = 0, kAred = 1, kAmvd = 2, kAmd = 3 };

  StaticDetect(int N, double gamma) : winlen(N), gamma(gamma) {}

  // Learns the noise from six slow samples with a valid velocity; 1 once calibrated.
  int calstaticstd(const Vector3d& acc, const Vector3d& gyro, int bvel, const Vector3d& vel,
                   int type);
  int detect_SHOE(const Vector3d& acc, const Vector3d& gyro, int bvel, const Vector3d& vel);
  int detect_ARED(const Vector3d& acc, const Vector3d& gyro, int bvel, const Vector3d& vel);
  int detect_AMD(const Vector3d& acc, const Vector3d& gyro, int bvel, const Vector3d& vel);
  int detect_AMVD(const Vector3d& acc, const Vector3d& gyro, int bvel, const Vector3d& vel);

  int winlen;
  std::deque<double> ax, ay, az, gx, gy, gz;  // gyro in degrees/s
  double var_acc = 0, var_gyo = 0;
  double gamma;
  std::uint32_t bcalibrated = 0;
  int count = 0;

 private:
  bool append(const Vector3d& acc, const Vector3d& gyro);
  double statistic(int type) const;
  int detect(int type, const Vector3d& acc, const Vector3d& gyro, int bvel, const Vector3d& vel);
};

// Static while walking, from 25 IMU samples and 5 speeds.
int DetectStatic_walk(const Vector3d& acc, const Vector3d& gyro, const Vector3d& vel, int bvel);
// The same from 50 samples, with thresholds learned while the GNSS shows no motion.
int DetectStatic_walk2(const Vector3d& acc, const Vector3d& gyro, const Vector3d& vel, int bvel,
                       int gnssgap, int reset);

// The growth of the attitude, velocity and position deviations over T seconds of free inertial
// navigation, from the covariance P (n x n, row-major) and a second covariance Q (15 x 15).
void SharpDown_variation(const double* P, int n, double T, const double* Q, double lat,
                         int gnssstate, double* out);

void rollAndPitch(float ax, float ay, float az, float* roll, float* pitch);
// Tilt-compensated magnetic heading, degrees.
float headingAngle(float mx, float my, float mz, float roll, float pitch);
struct MagParas {
  double x_offset, y_offset, x_scale, y_scale;
};
void Comp_Mag(double m[2], const MagParas& p);

// Whether the mean attitude deviations of the records are below 0.3, 0.3 and 2 degrees.
int bkfconver(std::span<const dou_vector> hist);

}  // namespace qz::inclino
