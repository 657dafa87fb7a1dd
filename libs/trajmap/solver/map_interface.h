#pragma once

#include <trajmap/run_types.h>

#include <string>

#include "libs/trajmap/core/parameter_server.h"
#include "libs/trajmap/io/binary_io.h"
#include "libs/trajmap/mapping/generate_map.h"
#include "libs/trajmap/solver/frame_saver.h"

namespace SLAM {

// The map generator as the solver uses it: stores the map frames in the temporary folder during the
// run, and makes the map of them at its end. One thread at a time calls it. Destruction writes the
// frames that are still waiting.
class MapInterface {
 public:
  // The callback may be null.
  MapInterface(const ParameterServer& server, const SensorExt& ext, POSProgressTime progress,
               void* user);
  ~MapInterface();

  // Queues a thinned copy. Never waits for the disk.
  void saveFrame(const ColorCloud::ConstPtr& frame);

  // One pose for each frame that was queued, in the same order.
  void setPosesVector(const std::vector<PoseNode>& poses) { generator_.setPosesVector(poses); }
  void setIMUDataVector(const std::vector<IMUData>& imu) { generator_.setIMUDataVector(imu); }
  // These two add a camera.
  void setCAMDataVector(const std::deque<CAMDecode::CAMDecodeData>& index) {
    generator_.setCAMDataVector(index);
  }
  void setCamExtrinsic(const double* extrinsic) { generator_.setCamExtrinsic(extrinsic); }

  // Ends the saving of frames and makes the map. If frames were lost, it is made of the others and
  // the status is MapAborted. Whatever the generator throws passes through.
  SystemStatus saveMap();

  // What an earlier run has left in the folder.
  enum OdometryData { kComplete = 1, kNoTrajectory = -1, kNoFrames = -2 };
  OdometryData checkOdometryData(const std::string& folder);

 private:
  GenerateMap generator_;
  BinaryIO frameWriter_;  // the saver's
  FrameSaver saver_;
};

}  // namespace SLAM
