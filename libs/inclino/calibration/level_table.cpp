/*
 * Gathers samples of a resting device, checks their noise, level and bias, and stores the install
 * angles and the gyro bias when the limits hold. add() decodes and logs an epoch and keeps it
 * until 6000 are held; from the next call on it hands over to evaluate(). That takes the
 * statistics of the later samples, derives the angles from the mean force, and prints and reports
 * the figures before it judges them.
 */
#include "libs/inclino/calibration/level_table.h"

#include "libs/inclino/calibration/install_angles.h"
#include "libs/inclino/config/config.h"
#include "libs/inclino/input/units.h"

namespace qz::inclino {
namespace {

using Eigen::Vector2d;
using Eigen::Vector3d;
using Result = LevelTableCalibration::Result;

constexpr std::size_t kSamples = 6000;
// Of the indices 0 to 5999, those from 2999 on are judged.
constexpr std::size_t kJudgedSamples = 3001;  // the last ones: the first let the device settle
constexpr int kUnservedModel = 88;

void print_statistics(const Statistics& acc, const Statistics& gyro, const Vector2d& angles) {
  const auto print = [](const char* label, const Vector3d& v) {
    std::printf("%s%f, %f, %f\n", label, v[0], v[1], v[2]);
  };
  std::printf("install angle: %f, %f\n", angles[0] / kDegree, angles[1] / kDegree);
  print("加计均值：", acc.mean);
  print("陀螺均值：", gyro.mean / kDegree);
  print("加计std: ", acc.deviation);
  print("陀螺std: ", gyro.deviation / kDegree);
  print("加计max：", acc.max);
  print("加计min：", acc.min);
  print("陀螺max：", gyro.max / kDegree);
  print("陀螺min：", gyro.min / kDegree);
}

void report(const Statistics& acc, const Statistics& gyro, const Vector2d& angles,
            tilt_calib_result& out) {
  // The gyro figures go out in rad/s, but the angles in degrees. This runs before judge(), so the
  // caller also gets the figures of a rejected run.
  Vector3d::Map(out.gyro_mean) = gyro.mean;
  Vector3d::Map(out.gyro_std) = gyro.deviation;
  Vector3d::Map(out.gyro_max) = gyro.max;
  out.install_pitch = angles[0] / kDegree;
  out.install_roll = angles[1] / kDegree;
  out.gyro_min_z = gyro.min.z();
  Vector3d::Map(out.acc_mean) = acc.mean;
  Vector3d::Map(out.acc_std) = acc.deviation;
  Vector3d::Map(out.acc_max) = acc.max;
  Vector3d::Map(out.acc_min) = acc.min;
}

// The first limit that is exceeded, or kStored. A figure that is not a number exceeds its limit.
Result judge(const Statistics& acc, const Statistics& gyro, const Vector2d& angles) {
  // PropagateNaN carries a NaN on one axis into the result, where a plain maximum could lose it.
  const auto largest = [](const auto& v) {
    return v.cwiseAbs().template maxCoeff<Eigen::PropagateNaN>();
  };
  // The order decides which result is returned when several limits are exceeded: noise and peaks
  // come before the means, which noisy data would make doubtful.
  const struct {
    double figure, limit;
    Result result;
    const char* message;
  } checks[] = {
      {largest(acc.deviation), 0.025, Result::kAccNoise, "加计std超限！"},
      {largest(gyro.deviation), 0.0152, Result::kGyroNoise, "陀螺std超限！"},
      {largest(acc.max - acc.min), 0.2, Result::kAccPeak, "加计峰峰值超限！"},
      {largest(gyro.max - gyro.min), 0.5, Result::kGyroPeak, "陀螺峰峰值超限！"},
      {largest(acc.mean.head<2>()), 0.255, Result::kNotLevel, "加计均值超限，安装角大于1.5°！"},
      {largest(angles), 0.026175, Result::kNotLevel, "計算的安装角大于1.5°！"},
      {largest(gyro.mean), 0.02618, Result::kGyroBias, "陀螺均值超限！"},
      {std::abs(acc.mean.norm() - kStandardGravity), 0.15, Result::kAccBias, "加計綜合零偏超限！"},
  };
  for (const auto& check : checks) {
    // A comparison with NaN is false, so such a figure is not skipped here and fails.
    if (check.figure <= check.limit) continue;
    std::puts(check.message);
    return check.result;
  }
  return Result::kStored;
}

}  // namespace

Result LevelTableCalibration::add(const tilt_data_double& in, tilt_calib_result& out,
                                  const char* rawlog_path, int imutype) {
  open_raw_log(raw_log_, rawlog_path);
  // Holds until the first sample is stored, so the basis is logged once per object.
  if (acc_.empty()) {
    load_or_generate_config();
    raw_log_.print("********acc basis: %f,%f **********\n", config_get_acc_staticbiasx(),
                   config_get_acc_staticbiasy());
  }
  // For model 88 imu_model() returns before it copies the table row.
  const CLCData epoch = decode_and_log(in, imu_model(imutype, kUnservedModel), raw_log_);
  // The epoch that finds the vectors full is logged but not added; it only triggers the
  // evaluation.
  if (acc_.size() == kSamples) return evaluate(out);
  acc_.push_back(epoch.acc);
  gyro_.push_back(epoch.gyro);
  return kCollecting;
}

Result LevelTableCalibration::evaluate(tilt_calib_result& out) {
  const Statistics acc{std::span(acc_).last(kJudgedSamples)};
  const Statistics gyro{std::span(gyro_).last(kJudgedSamples)};
  const Vector2d angles = Cal_InstallErr_Acc(acc.mean);
  print_statistics(acc, gyro, angles);
  report(acc, gyro, angles, out);
  if (const Result result = judge(acc, gyro, angles); result != kStored) return result;

  raw_log_.close();
  // set() writes the whole file from memory, so the file is read again first to keep values
  // changed there in the meantime.
  load_or_generate_config();
  const bool stored = calibration_file().set({{"installangle.pitch", angles[0]},
                                              {"installangle.roll", angles[1]},
                                              {"imu.gxstaticbias", gyro.mean.x()},
                                              {"imu.gystaticbias", gyro.mean.y()},
                                              {"imu.gzstaticbias", gyro.mean.z()}});
  return stored ? kStored : kNotStored;
}

}  // namespace qz::inclino
