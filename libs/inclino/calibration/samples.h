// What the two calibrations share.
#pragma once

#include <Eigen/Core>
#include <span>

#include "libs/inclino/input/decoders.h"
#include "libs/inclino/trace/text_log.h"

namespace qz::inclino {

// Does nothing when it is open already. The calibration goes on without a log that cannot be
// opened.
void open_raw_log(TextLog& log, const char* path);

CLCData decode_and_log(const tilt_data_double& in, const TiltMeasureCfg& model, TextLog& log);

// Per axis, of at least one sample.
struct Statistics {
  explicit Statistics(std::span<const Eigen::Vector3d> samples);

  Eigen::Vector3d mean, min, max;
  Eigen::Vector3d deviation;  // of the population
};

}  // namespace qz::inclino
