#pragma once

#include <string>

#include "libs/trajmap/core/scramble.h"
#include "libs/trajmap/core/sensor_ext.h"

namespace SLAM {

// Reads the device calibration file and the project's "info.json".
class GetConfigFile {
 public:
  // Stores every value that the file has. True when none but the cameras' is missing or malformed.
  bool getExtParam(const std::string& path, SensorExt& ext);

  // Each leaves its output as it is when the file does not have the value, and is always true.
  bool getPlaceModeConfig(const std::string& path, int& mode) const;
  bool getColorModeConfig(const std::string& path, int& mode) const;
  bool getGNSSTimeFakeConfig(const std::string& path, int& mode) const;
  bool getCameraTimeCorrectConfig(const std::string& path, int& flag) const;

  std::string errorMessage;              // of the last value that had the wrong type
  std::string xorKey = lidarTableKey();  // of the scrambled lidar table
};

}  // namespace SLAM
