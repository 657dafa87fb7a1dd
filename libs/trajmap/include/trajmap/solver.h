#pragma once

#include <trajmap/types.h>

#include <memory>
#include <string>
#include <vector>

namespace SLAM {

// Tracks the scanner from its lidar and IMU data and, at the stop, makes the project's map.
//
// A run is: register the callbacks, setSolverData, push data, one of the two stops. The pushes and
// the detect calls may come from any thread at any time, each stream from one thread; they never
// wait for the processing. Set-up, stop and destruction must not overlap, and no callback may call
// them. The parameters and the log are per process, so only one solver runs at a time.
class TRAJMAP_EXPORT RealTimeSlamSolver {
 public:
  using POSMessageOut = SLAM::POSMessageOut;
  using POSProgressTime = SLAM::POSProgressTime;
  using LocatOut = SLAM::LocatOut;
  using CloudOut = SLAM::CloudOut;
  using SkyrInfoOut = SLAM::SkyrInfoOut;
  using StateOut = SLAM::StateOut;

  RealTimeSlamSolver();
  // Ends a run that was not stopped, without writing its trajectory. No callback outlasts it.
  ~RealTimeSlamSolver();
  RealTimeSlamSolver(const RealTimeSlamSolver&) = delete;
  RealTimeSlamSolver& operator=(const RealTimeSlamSolver&) = delete;

  static std::string getVersion();

  // Register before setSolverData. Any callback may be null.
  //   progress  during stopSolverAndGenerateMap; the last report is 100, also after a failure
  //   pose      each tracked frame, on the processing thread: the next frame waits for it
  //   state     each processed frame, likewise; then each SlamPhase, on the stopping thread
  //   cloud     every ninth tracked frame, each time on a thread of its own, so calls may overlap
  // `message`, `unusedPose` and `sky` are never called.
  void initCallBackRT(POSMessageOut message, POSProgressTime progress, void* user);
  void outputCallBack(LocatOut unusedPose, LocatOut pose, CloudOut cloud, SkyrInfoOut sky,
                      StateOut state, void* user);

  // Starts a run; the temporary and the output folder must exist. If the calibration file cannot be
  // read, that is logged and the run gives no pose. Throws std::runtime_error for a malformed
  // parameter file.
  void setSolverData(const SolverParams& params);

  // Data pushed before setSolverData are dropped, and so is a run's first frame. The solver takes
  // over the frame, which is in the lidar's coordinates, and changes it. A frame is processed once
  // four newer ones have arrived; its IMU samples must be there by then. A minute of each stream
  // can wait, beyond that the oldest data are lost.
  void pushLiDARFrame(pcl::PointCloud<PointXYZIRT>::Ptr frame);
  void pushImuData(std::vector<IMUData> samples);
  void pushImage(IMGData image);

  // These do nothing: GNSS positions and time differences are read from the project at the stop.
  void pushRTKMsg(std::vector<unsigned char> sentence);
  void pushRTKMsg(RTKPoseData position);
  void pushTimeDiff(unsigned int realSeconds, float realFraction, unsigned int fakeSeconds,
                    float fakeFraction);
  void pushSkrData(const SkyrInfo& sky);

  // Sets `time`, `pos_loc` and `att` (radians) to those of the scanner's control-point mark at the
  // latest pose and returns 1, or returns -1 when there is no pose. The mark's offset is fixed; the
  // three given here are ignored.
  int detectGroundControlPoint(double offsetX, double offsetY, double offsetZ, SLAMPoseData& pose);
  // Only journals the request, and returns -1.
  int detectRayPoint(double time, float ux, float vy, SLAMPoseData& pose);
  // Only journals and logs the 4 x 4 matrix.
  void setProjectCoordinateSystem(double (*matrix)[4]);

  // Processes the waiting frames but for the last four or five, publishes SolverStopped and writes
  // the trajectory.
  void stopSolver();

  // stopSolver, then, for a scan of at least ten poses: MapStarted, the pose graph, the map, and
  // MapFinished or MapAborted. This can take minutes. Throws std::runtime_error when no file can be
  // created in the output folder.
  void stopSolverAndGenerateMap();

 private:
  class RTSlamSolverImpl;
  std::unique_ptr<RTSlamSolverImpl> impl_;
};

}  // namespace SLAM
