#pragma once

#include <Eigen/Core>
#include <array>
#include <cstddef>

struct PoseGraphSettings {
  // Translation, then rotation; for GNSS horizontal, then vertical.
  using Weights = std::array<double, 2>;

  double keyGnssInterval = 1.0;                // seconds between key GNSS nodes, at least
  std::size_t minEffectiveImu = 100;           // usable samples that the levelling needs
  double gravity = 9.79;                       // m/s²
  std::size_t minPoseCount = 50;               // key GNSS nodes, and poses, that an alignment needs
  std::size_t minInitAlignCount = 20;          // displacements that an alignment needs
  Eigen::Vector3d antennaLever{0, 0, -0.105};  // in the body frame

  Weights imuWeights{3.0, 3.0};  // of the steps between consecutive poses
  Weights loopWeights{3.0, 3.0};
  bool loopEnabled = true;
  bool loopRobust = true;
  double loopHuberDelta = 1.0;
  Weights gnssWeights{5.0, 5.0};
  bool gnssEnabled = true;
  Weights controlWeights{1.0, 1.0};  // control points constrain nothing
  bool controlEnabled = true;
  int maxIterations = 400;  // of the main solve
};
