/*
 * Holds a table of IMU models in data-sheet style units and builds a model's configuration from it
 * in the library's units. imu_model() first sets the bias deviations, which do not depend on the
 * model, then looks up the row and converts it. The resulting axis order and signed factors are
 * what the decoders apply to raw samples.
 */
#include "libs/inclino/input/imu_models.h"

#include <algorithm>

#include "libs/inclino/input/units.h"

namespace qz::inclino {
namespace {

// A figure for x and y, and one for z.
struct Figure {
  double xy, z;
  Eigen::Vector3d times(double unit) const { return Eigen::Vector3d(xy, xy, z) * unit; }
};

struct Model {
  int imutype;
  Figure gyo_noise;      // degrees/s
  double acc_noise;      // g
  double gyo_stability;  // degrees/h
  double acc_stability;  // g
  Figure gyo_walk, acc_walk;
  // For x, y and z, the raw channel to read and the sign to give it; gyro and accelerometer share
  // both.
  std::array<std::int32_t, 3> shaft;
  std::array<double, 3> sign;
};

constexpr Model kModels[] = {
    {88, {0.05, 0.05}, 0.005, 10, 1e-5, {1, 1}, {0.17, 0.17}, {1, 0, 2}, {1, -1, 1}},
    {330, {0.033, 0.05}, 0.001, 1, 1e-5, {0.2, 0.2}, {0.04, 0.04}, {1, 0, 2}, {-1, 1, 1}},
    {381, {0.05, 0.06}, 0.003, 1, 2e-5, {0.3, 0.3}, {0.05, 0.05}, {1, 0, 2}, {1, 1, -1}},
    {614, {0.02, 0.04}, 0.001, 5, 4e-5, {0.3, 0.3}, {0.008, 0.012}, {1, 0, 2}, {1, 1, -1}},
    {16460, {0.05, 0.06}, 0.003, 1, 2e-5, {0.3, 0.3}, {0.05, 0.05}, {1, 0, 2}, {1, 1, -1}},
    {16465, {0.02, 0.04}, 0.003, 2.5, 3.6e-6, {0.15, 0.15}, {0.012, 0.012}, {0, 1, 2}, {1, 1, 1}},
    {16505, {0.02, 0.04}, 0.003, 2.5, 3.6e-6, {0.15, 0.2}, {0.008, 0.012}, {1, 0, 2}, {1, -1, 1}},
};

}  // namespace

TiltMeasureCfg imu_model(int imutype, int unserved) {
  TiltMeasureCfg cfg{.imutype = imutype};
  // Set before the lookup, so an unknown model has these as well.
  cfg.gyo_bias_std.setConstant(0.1 * kDegree);
  cfg.acc_bias_std.setConstant(0.002 * kStandardGravity);

  const auto model = std::ranges::find(kModels, imutype, &Model::imutype);
  // An unknown or unserved model leaves the other fields as TiltMeasureCfg initialises them.
  if (model == std::end(kModels) || imutype == unserved) return cfg;
  cfg.gyo_noise = model->gyo_noise.times(kDegree);
  cfg.acc_noise.setConstant(model->acc_noise * kStandardGravity);
  // One degree per hour equals one arc second per second, so the table's 10 needs no further
  // division by 3600.
  cfg.gyo_stability.setConstant(model->gyo_stability * kArcSecond);
  cfg.acc_stability.setConstant(model->acc_stability * kStandardGravity);
  // The factor 1 just spreads the pair over three axes; the walk figures are taken as the table
  // gives them.
  cfg.gyo_walk = model->gyo_walk.times(1);
  cfg.acc_walk = model->acc_walk.times(1);
  cfg.gyo_shaft = cfg.acc_shaft = model->shaft;
  // Sign and unit become one factor: for model 381, z is multiplied by -kDegree here and by
  // -kStandardGravity below.
  cfg.gyo_mult = Eigen::Vector3d(model->sign.data()) * kDegree;
  cfg.acc_mult = Eigen::Vector3d(model->sign.data()) * kStandardGravity;
  return cfg;
}

}  // namespace qz::inclino
