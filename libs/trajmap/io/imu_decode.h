#pragma once

#include <trajmap/sensor_types.h>

#include <deque>
#include <optional>
#include <string>

namespace SLAM {

// Reads the raw IMU file ".imr" that the navigation service records.
class IMUDecode {
 public:
  // The samples in time order, as the solver got them live; none when the file cannot be read.
  //
  // The file has only seconds of the GPS week. They are placed in the week around `nearTime`, such
  // as a pose's time; without it, around the date in the file's name, or else that of its last
  // change.
  std::deque<IMUData> imrDecoder(const std::string& path,
                                 std::optional<double> nearTime = std::nullopt) const;
};

}  // namespace SLAM
