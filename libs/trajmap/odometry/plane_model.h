#pragma once

#include <optional>
#include <span>
#include <vector>

#include "libs/trajmap/odometry/filter/iterated_kalman.h"
#include "libs/trajmap/odometry/maps/local_map.h"
#include "libs/trajmap/odometry/precision_detect.h"

// The plane through the points as a unit normal and an offset (n . p + offset = 0 on it). Nothing
// if they are perfectly flat, which real surfaces never are; if one lies more than `threshold` off
// the plane; or if their second eigenvalue is not over `ratio` times the smallest.
std::optional<Eigen::Vector4f> caulatePlaneParam(std::span<const NearPoint> points, float ratio,
                                                 float threshold);

// The filter's measurement model: the distance of each point of a frame from the plane through its
// nearest map points.
class PlaneModel {
 public:
  // The last evaluation, and the seconds that all evaluations of the frame took.
  struct Statistics {
    int effective_points = 0;
    int rows = 0;
    double mean_abs_residual = 0.0;
    double match_time = 0.0;
    double collect_time = 0.0;
    double assembly_time = 0.0;
  };

  // With `estimate_extrinsic` the Jacobian also covers the lidar-to-IMU transform.
  explicit PlaneModel(int knn_points, bool estimate_extrinsic = false);

  // Forgets the last frame's matches. The cloud, in the body frame, and the map must stay as they
  // are during the evaluations that follow.
  void beginFrame(const SLAM::LidarCloud& body, const LocalMap& map);

  // Searches new planes if `data.converged` asks for it, and otherwise keeps the last ones.
  void evaluatePlaneModel(const OdomState& state, odom_filter::MeasurementExchange& data);

  const NearestLists& nearest() const { return nearest_; }
  const Statistics& statistics() const { return statistics_; }
  ScanPrecisionDetect& scanDetector() { return scan_detector_; }

 private:
  struct Match {
    Eigen::Vector4f plane;
    float distance = 0.0F;
    bool selected = false;
  };

  void match_Point2Plane(const OdomState& state, bool search);
  bool searchPlane(std::size_t index, const Eigen::Vector3f& world, const Eigen::Vector3d& sensor);
  void assemble(const OdomState& state, odom_filter::MeasurementExchange& data);

  std::size_t knn_points_;
  bool estimate_extrinsic_;
  const SLAM::LidarCloud* body_ = nullptr;
  const LocalMap* map_ = nullptr;

  NearestLists nearest_;
  std::vector<Match> matches_;  // one per point
  std::vector<std::size_t> selected_;
  ScanPrecisionDetect scan_detector_;
  Statistics statistics_;
};
