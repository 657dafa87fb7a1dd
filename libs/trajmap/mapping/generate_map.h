#pragma once

#include <trajmap/point_types.h>
#include <trajmap/run_types.h>

#include <array>
#include <deque>
#include <string>
#include <vector>

#include "libs/trajmap/core/log.h"
#include "libs/trajmap/core/sensor_ext.h"
#include "libs/trajmap/mapping/ba_types.h"
#include "libs/trajmap/mapping/map_job.h"

// Makes a project's map (docs/map.md). It thins the live frames before they are stored, and at the
// stop places the stored frames with the optimised trajectory and writes the products.
//
// saveFrameDonwsample may be called from any thread; everything else from one at a time.
class GenerateMap {
 public:
  using POSProgressTime = SLAM::POSProgressTime;

  // The modes are only logged.
  enum class ColorMode { NONE, BASIC, ADVANCED };
  enum class ThumbnailMode { NONE, GENERATE };
  enum class FilterMode { NONE, BASIC, ADVANCED };
  enum TrajectoryMode { ASCII_GENERAL = 1, ASCII_HIGH_FREQ = 2, ASCII_CAMERA = 4 };

  // The callback and the appender may be null.
  GenerateMap(const SLAM::SolverParams& solverParams, const SLAM::SensorExt& sensorExt,
              POSProgressTime progressCallback, void* progressUser, SLAM::IAppender* appender);

  static void setLogAppender(SLAM::IAppender* appender) { SLAM::attachLogAppender(appender); }

  // Without a grid of 0.01 to 1 m there is no check cloud, thumbnail or area.
  void setMapMode(float samplingGrid, ColorMode colorMode, ThumbnailMode thumbnailMode,
                  FilterMode filterMode, int trajectoryMode);

  // Fills the existing cloud `out` with evenly spread points, as many as the quality mode keeps.
  void saveFrameDonwsample(const SLAM::ColorCloud::ConstPtr& in,
                           const SLAM::ColorCloud::Ptr& out) const;

  // One pose for each stored frame, in the same order.
  void setPosesVector(const std::vector<SLAM::PoseNode>& poses) { job_.poses = poses; }
  void setIMUDataVector(const std::vector<SLAM::IMUData>& imu) { job_.imuData = imu; }
  // These two add a camera. The extrinsic is a row of SensorExt::extrinsic.
  void setCAMDataVector(const std::deque<SLAM::CAMDecode::CAMDecodeData>& index) {
    job_.camDataVector.push_back(index);
  }
  void setCamExtrinsic(const double* extrinsic);

  // The path is a text trajectory or a folder with one.
  bool loadPose(const std::string& path) { return loadPose(path, job_.poses); }
  static bool loadPose(const std::string& path, std::vector<SLAM::PoseNode>& poses);
  // Whether the folder has stored frames.
  static bool loadPointCloud(const std::string& folder);

  // The trajectory at the rate of the IMU: between each two poses, one pose per IMU sample, placed
  // on a spline through the positions and turned by the gyroscope from both ends. `out` is
  // emptied first; it stays empty, with a message, when no IMU sample is at or after the first
  // pose. Both lists must be in ascending time.
  static void highFreqPosesInterpolation(const std::vector<SLAM::PoseNode>& poses,
                                         const std::vector<SLAM::IMUData>& imu,
                                         std::vector<SLAM::PoseNode>& out);
  // The same, appended to `out`, without a message.
  static void transAndSaveImuPath(const std::vector<SLAM::PoseNode>& poses,
                                  const std::vector<SLAM::IMUData>& imu,
                                  std::vector<SLAM::PoseNode>& out);

  // MapFinished, or MapAborted when there is nothing to map or something of the map was lost; the
  // rest is written all the same. Progress goes from 5 to at most 99, on the calling thread.
  SLAM::SystemStatus saveMap();

  // Refines the poses of a run with a voxel-plane bundle adjustment (docs/map.md): each block of 30
  // frames is adjusted on its own and merged into an anchor on its first frame, the anchors are
  // adjusted against each other, and each frame follows its anchor. The rotation and position of
  // the frames of adjusted blocks change, nothing else. `clouds` holds one cloud per pose, in the
  // frame's own coordinates; it is emptied. Writes the plane cloud of the anchors to
  // "stage0.pcd" in the project folder. Only one adjustment may run at a time in a process.
  void runLidarBA(std::vector<lidar_ba::FramePoseState>& poses,
                  std::vector<SLAM::ColorCloud::Ptr>& clouds);
  // The block stage alone: the anchors' poses and clouds, in their own coordinates, go to the two
  // output lists, and the frames of adjusted blocks get their relation to them. The clouds are
  // moved out of `clouds`.
  void runWindowBA(const std::vector<lidar_ba::FramePoseState>& poses,
                   std::vector<SLAM::ColorCloud::Ptr>& clouds,
                   std::vector<lidar_ba::FramePoseState>& anchorPoses,
                   std::vector<SLAM::ColorCloud::Ptr>& anchorClouds);
  // Of the last adjustment, per frame: the pose relative to its anchor, and the anchor's index
  // (-1 for a frame of a block that had too few planes).
  const std::vector<lidar_ba::FramePoseState>& baRelativePoses() const { return baRelativePoses_; }
  const std::vector<int>& baAnchorIndex() const { return baAnchorIndex_; }

 private:
  SLAM::SolverParams solverParams_;
  SLAM::SensorExt sensorExt_;
  mapping::MapJob job_;

  // The bundle adjustment's plane thresholds by octree depth, and its voxel edge in metres.
  std::array<float, 4> baEigenRatios_{0.2F, 0.1F, 0.1F, 0.1F};
  float baVoxelSize_ = 0.5F;
  std::vector<lidar_ba::FramePoseState> baRelativePoses_;
  std::vector<int> baAnchorIndex_;
};
