// The trajectory at the rate of the IMU.
#include <Eigen/Geometry>
#include <cmath>
#include <iostream>

#include "libs/trajmap/mapping/cubic_hermite_spline.h"
#include "libs/trajmap/mapping/generate_map.h"

namespace {

constexpr std::size_t kReservePerPose = 50;

// q turned on the right by the rotation vector `rate` · dt, unless the rate is negligible.
Eigen::Quaterniond turned(const Eigen::Quaterniond& q, const Eigen::Vector3d& rate, double dt,
                          double threshold) {
  // Builds the turn with Rodrigues' formula from the unit axis and the angle speed · dt in
  // radians: 0.5 rad/s over 0.01 s turns q by 0.005 rad. The early return also keeps a zero rate
  // out of the division.
  const double speed = rate.norm();
  if (speed <= threshold) return q;
  const Eigen::Vector3d axis = rate / speed;
  Eigen::Matrix3d k;
  k << 0, -axis.z(), axis.y(), axis.z(), 0, -axis.x(), -axis.y(), axis.x(), 0;
  const double angle = speed * dt;
  const Eigen::Matrix3d step =
      Eigen::Matrix3d::Identity() + std::sin(angle) * k + (1 - std::cos(angle)) * k * k;
  return Eigen::Quaterniond(q.toRotationMatrix() * step).normalized();
}

// Inserts one pose per IMU sample between the trajectory's poses. `strict` selects the rules of
// highFreqPosesInterpolation, which reports unsynchronised inputs.
void densify(const std::vector<SLAM::PoseNode>& poses, const std::vector<SLAM::IMUData>& imu,
             std::vector<SLAM::PoseNode>& out, bool strict) {
  const double threshold = strict ? 1e-9 : 1e-7;
  if (poses.empty()) return;
  // The strict caller goes on with an empty IMU list, so that the check further down prints its
  // message; the other one leaves `out` as it was.
  if (!strict && imu.empty()) return;
  std::vector<double> knots;
  std::vector<Eigen::Vector3d> values;
  for (const SLAM::PoseNode& pose : poses) {
    knots.push_back(pose.time);
    values.push_back(pose.pose.translation);
  }
  CubicHermiteSpline spline(std::move(knots), std::move(values));
  out.reserve(out.size() + kReservePerPose * poses.size());

  std::size_t next = 0;
  while (next < imu.size() && imu[next].time < poses.front().time) ++next;
  if (strict && next == imu.size()) {
    std::cerr << "xxxxx imu and pose time not sync, can't save pose_hf." << std::endl;
    return;
  }
  std::vector<Eigen::Quaterniond> forward;
  std::vector<Eigen::Quaterniond> backward;
  for (std::size_t j = 1; j < poses.size(); ++j) {
    const SLAM::PoseNode& a = poses[j - 1];
    const SLAM::PoseNode& b = poses[j];
    // The interval is half open: a sample at a.time belongs here, one at b.time to the next pair,
    // and those from the last pose on are dropped.
    const std::size_t first = next;
    while (next < imu.size() && imu[next].time < b.time) ++next;
    out.push_back(a);
    const std::size_t m = next - first;
    // Two poses at the same time have no sample between them, so this also keeps a zero span out
    // of the division for alpha.
    if (m == 0) continue;
    forward.assign(m, Eigen::Quaterniond::Identity());
    backward.assign(m, Eigen::Quaterniond::Identity());
    Eigen::Quaterniond q = a.pose.rotation;
    for (std::size_t k = 0; k < m; ++k) {
      const SLAM::IMUData& sample = imu[first + k];
      // Forwards, a sample's rate covers the gap that ends at it. With poses at 0 and 1 s and
      // samples at 0.25 and 0.75 s, the steps are 0.25 and 0.5 s.
      const double dt = sample.time - (k == 0 ? a.time : imu[first + k - 1].time);
      q = turned(q, sample.gyr, dt, threshold);
      forward[k] = q;
    }
    q = b.pose.rotation;
    for (std::size_t k = m; k-- > 0;) {
      const SLAM::IMUData& sample = imu[first + k];
      // Backwards from b, the rate is negated and covers the gap that begins at the sample: 0.25 s
      // for the sample at 0.75 s, then 0.5 s.
      const double dt = (k + 1 == m ? b.time : imu[first + k + 1].time) - sample.time;
      q = turned(q, -sample.gyr, dt, threshold);
      backward[k] = q;
    }
    for (std::size_t k = 0; k < m; ++k) {
      const double time = imu[first + k].time;
      // The weight passes from the forward to the backward rotation, so that each chain counts
      // most near the pose it began at, where it has drifted least.
      const double alpha = std::clamp((time - a.time) / (b.time - a.time), 0.0, 1.0);
      Eigen::Quaterniond later = backward[k];
      if (forward[k].dot(later) < 0) later.coeffs() = -later.coeffs();
      Eigen::Quaterniond blended = forward[k].slerp(alpha, later);
      if (blended.norm() > 0) blended.normalize();
      SLAM::PoseNode record = a;
      record.time = time;
      record.pose.translation = spline.evaluate(time);
      record.pose.rotation = blended;
      out.push_back(record);
    }
  }
  // Each pair writes only its first pose, so the last one is added here.
  out.push_back(poses.back());
}

}  // namespace

void GenerateMap::highFreqPosesInterpolation(const std::vector<SLAM::PoseNode>& poses,
                                             const std::vector<SLAM::IMUData>& imu,
                                             std::vector<SLAM::PoseNode>& out) {
  out.clear();
  densify(poses, imu, out, true);
}

void GenerateMap::transAndSaveImuPath(const std::vector<SLAM::PoseNode>& poses,
                                      const std::vector<SLAM::IMUData>& imu,
                                      std::vector<SLAM::PoseNode>& out) {
  densify(poses, imu, out, false);
}
