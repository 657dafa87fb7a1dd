#pragma once

#include <trajmap/run_types.h>

#include <string>

#include "libs/trajmap/core/config_reader.h"
#include "libs/trajmap/core/parameters.h"

namespace SLAM {

// The settings of a run. It has no lock: it changes only at set-up and, for the input paths, at the
// stop.
class ParameterServer {
 public:
  // The one that the solver uses.
  static ParameterServer& getInstance();

  // Keeps the parameters, looks up the project's input files and loads `param_file`, if one is
  // named. Throws as loadConfig does.
  void setSolverParams(const SolverParams& params);
  // A key that the file lacks keeps its value. Throws std::runtime_error for a malformed file.
  void loadConfig(const std::string& path);
  // Looks up the project's input files again.
  void loadPPInputPathParams();

  const SolverParams& getSolverParams() const { return solver_; }
  const PPInputPathParams& getPPInputPathParams() const { return paths_; }
  const EnableParams& getEnableParams() const { return enable_; }
  const LaserOdometryParams& getLaserOdometryParams() const { return odometry_; }
  const LoopClosureParams& getLoopClosureParams() const { return loopClosure_; }
  const PgoParams& getPgoParams() const { return pgo_; }
  const MappingParams& getMappingParams() const { return mapping_; }
  const ColorParams& getColorParams() const { return color_; }

 private:
  void loadGroups();

  ConfigReader config_;
  SolverParams solver_;
  PPInputPathParams paths_;
  EnableParams enable_;
  LaserOdometryParams odometry_;
  LoopClosureParams loopClosure_;
  PgoParams pgo_;
  MappingParams mapping_;
  ColorParams color_;
};

}  // namespace SLAM
