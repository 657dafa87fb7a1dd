#pragma once

#include <trajmap/pose_types.h>
#include <trajmap/run_types.h>
#include <trajmap/sensor_types.h>

#include <cstddef>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "libs/trajmap/io/cam_decode.h"

namespace mapping {

// Everything that a map is made from.
struct MapJob {
  std::string binFolder;      // has the frame files
  std::string saveMapFolder;  // gets every output
  std::optional<float> samplingGrid;

  std::size_t framePointNum = 0;  // points per stored frame; with 0 no map file is written
  std::size_t chunkPointLimit = 30'000'000;
  std::size_t mapPointBudget = 36'000'000;  // of a long run
  std::size_t checkPointBudget = 3'600'000;

  SLAM::POSProgressTime progressCallback = nullptr;
  void* progressUser = nullptr;

  std::vector<SLAM::PoseNode> poses;
  std::vector<SLAM::IMUData> imuData;
  // One of each per camera.
  std::vector<SLAM::Rigid3<double>> camExtrinsics;
  std::vector<std::deque<SLAM::CAMDecode::CAMDecodeData>> camDataVector;

  std::size_t framePointNumOrDefault() const { return framePointNum > 0 ? framePointNum : 1000; }
};

}  // namespace mapping
