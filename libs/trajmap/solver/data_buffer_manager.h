#pragma once

#include <trajmap/types.h>

#include <array>
#include <optional>
#include <string>

#include "libs/trajmap/io/sync_file.h"
#include "libs/trajmap/solver/data_buffer.h"

namespace SLAM {

// A run's inputs: checks what the sensors' threads push, journals it and keeps it for the
// processing thread. Any thread may call it, but lidar frames come from one.
class DataBufferManager {
 public:
  // A journal that cannot be opened is left out.
  explicit DataBufferManager(const std::string& journalPath);

  // Drops the first frame, which is cut short. If the second shows a dense lidar, every frame is
  // thinned in place to 54 of its rings.
  void pushLiDARData(const LidarCloud::Ptr& frame);
  void pushIMUData(const IMUData& sample);
  void pushIMGData(const IMGData& image);

  void logMessage(MsgType type, double dataTime = 0, double value = 0);
  // The journal is complete on the disk; later messages are not journaled.
  void closeJournal() { journal_.closeFile(); }

  // A minute of each stream. No buffered frame is empty.
  DataBuffer<LidarCloud::Ptr> lidarBuffer{600};
  DataBuffer<IMUData> imuBuffer{30'000};
  std::array<DataBuffer<IMGData>, 2> imgBuffer{DataBuffer<IMGData>(120), DataBuffer<IMGData>(120)};

 private:
  syncFile journal_;
  bool firstFrameSkipped_ = false;
  std::optional<bool> sparseLidar_;
};

}  // namespace SLAM
