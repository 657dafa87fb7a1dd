// The measurements, other than the odometry, that the pose graph takes.
#pragma once

#include <trajmap/pose_types.h>
#include <trajmap/sensor_types.h>

#include <cstdint>
#include <limits>
#include <string>

namespace SLAM {

struct GNSSNode : RTKPoseData {
  static constexpr std::int32_t kUnpaired = -1;

  GNSSNode() = default;
  explicit GNSSNode(const RTKPoseData& record)
      : RTKPoseData(record), pos_llh(record.latitude, record.longitude, record.height) {}

  Eigen::Vector3d pos_llh = Eigen::Vector3d::Zero();
  Eigen::Vector3d pos_enu = Eigen::Vector3d::Zero();  // from the first node of its list
  Eigen::Quaterniond orientation = Eigen::Quaterniond::Identity();
  std::int32_t pose_index = kUnpaired;  // the pose of the same time
  std::int32_t usable = 0;              // 1 when a quality filter has passed it
};

// A loop closure. Frame indices are positions in the trajectory.
struct RelaTrans {
  static constexpr std::uint64_t kNoFrame = std::numeric_limits<std::uint64_t>::max();

  std::uint64_t frame_index_cur = kNoFrame;    // the later frame
  std::uint64_t frame_index_match = kNoFrame;  // the earlier frame
  Rigid3<double> relative_pose;                // of the later frame in the earlier one
  double score = -1.0;                         // mean squared point distance; lower is better
  double overlap = 0;
  double delta_angle = 0;  // degrees between the guess and the registration
  std::int32_t valid = 1;  // the pose graph uses only loops with 1
  bool indoor = false;
};

// A control point that the surveyor marked. `pos_loc` is the point itself and `pose` the pose of
// the trajectory that is nearest in time.
struct ControlPoseNode : PoseNode {
  std::string id;
  std::string pole;  // its type and arms, as the surveyor gave them
};

}  // namespace SLAM
