/*
 * Opens the raw log, turns a record into a logged epoch, and computes the per-axis statistics on
 * which both calibrations rest.
 */
#include "libs/inclino/calibration/samples.h"

namespace qz::inclino {

void open_raw_log(TextLog& log, const char* path) {
  if (!log.is_open() && !log.open(path)) std::printf("filepath:%s\nopen imuraw file fail!\n", path);
}

CLCData decode_and_log(const tilt_data_double& in, const TiltMeasureCfg& model, TextLog& log) {
  CLCData epoch;
  decode_imu2(in, epoch, model);
  log.print("%f,%f,%f,%f,%f,%f\n", epoch.acc[0], epoch.acc[1], epoch.acc[2], epoch.gyro[0],
            epoch.gyro[1], epoch.gyro[2]);
  return epoch;
}

Statistics::Statistics(std::span<const Eigen::Vector3d> samples) {
  // Views the vectors as one 3 x n matrix without a copy, which works because a Vector3d is three
  // adjacent doubles.
  const Eigen::Map<const Eigen::Matrix3Xd> columns(samples.front().data(), 3, samples.size());
  mean = columns.rowwise().mean();
  min = columns.rowwise().minCoeff();
  max = columns.rowwise().maxCoeff();
  // Divides by n, not n - 1: the values 1 and 3 give 1.
  deviation = (columns.colwise() - mean).cwiseAbs2().rowwise().mean().cwiseSqrt();
}

}  // namespace qz::inclino
