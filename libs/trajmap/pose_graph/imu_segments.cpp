/*
 * Cuts the IMU stream at the pose times and integrates each piece into the motion between two
 * poses. The segments are views, so the samples must outlive them. Both lists must be in time
 * order.
 */
#include "libs/trajmap/pose_graph/imu_segments.h"

#include <iostream>

namespace pose_graph {

std::vector<ImuSegment> imuSegments(std::span<const SLAM::IMUData> imu,
                                    std::span<const SLAM::PoseNode> poses) {
  std::vector<ImuSegment> segments;
  for (const SLAM::PoseNode& pose : poses) {
    // Starting at one hands over a sample even if it is not earlier than the pose. Samples at 0,
    // 0.1 and 0.2 s with poses at 0.05 and 0.15 s give {0} and {0.1}; the rest stays unused.
    std::size_t count = imu.empty() ? 0 : 1;
    while (count < imu.size() && imu[count].time < pose.time) ++count;
    segments.push_back(imu.first(count));
    imu = imu.subspan(count);
  }
  return segments;
}

std::vector<ImuPreintegrator> convertImuSegmentsToIntegration(std::span<const ImuSegment> segments,
                                                              std::span<const SLAM::PoseNode> poses,
                                                              double gravity) {
  const Eigen::Vector3d noBias = Eigen::Vector3d::Zero();
  std::vector<ImuPreintegrator> integrations;
  for (std::size_t k = 0; k < std::min(segments.size(), poses.size()) && !segments[k].empty();
       ++k) {
    const SLAM::IMUData& last = segments[k].back();
    if (k > 0) {
      double time = poses[k - 1].time;
      for (const SLAM::IMUData& sample : segments[k]) {
        // Entry k - 1 is still the last one here; entry k is added after the loop.
        integrations.back().append(sample.time - time, sample.acc, sample.gyr);
        time = sample.time;
      }
      // Closes the gap up to the pose with the last reading, so the durations add up to exactly
      // the time between the two poses.
      integrations.back().append(poses[k].time - time, last.acc, last.gyr);
    }
    integrations.emplace_back(last.acc, last.gyr, noBias, noBias, Eigen::Vector3d(0, 0, gravity));
  }
  std::cout << "imu_integrations size: " << integrations.size() << ", SLAM size: " << poses.size()
            << std::endl;
  return integrations;
}

}  // namespace pose_graph
