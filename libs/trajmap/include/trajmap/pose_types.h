#pragma once

#include <Eigen/Core>
#include <Eigen/Geometry>
#include <cstddef>
#include <cstdint>

namespace SLAM {

// Maps a point p to rotation * p + translation. The rotation is expected to be of unit length.
template <typename T>
struct Rigid3 {
  using Vector = Eigen::Matrix<T, 3, 1>;

  Vector translation = Vector::Zero();
  Eigen::Quaternion<T> rotation = Eigen::Quaternion<T>::Identity();

  static Rigid3 fromMatrix(const Eigen::Matrix<T, 4, 4>& homogeneous) {
    const Eigen::Matrix<T, 3, 3> rotation = homogeneous.template topLeftCorner<3, 3>();
    return {homogeneous.template topRightCorner<3, 1>(),
            Eigen::Quaternion<T>(rotation).normalized()};
  }

  Eigen::Matrix<T, 4, 4> matrix() const {
    return (Eigen::Translation<T, 3>(translation) * rotation).matrix();
  }

  Rigid3 inverse() const {
    const Eigen::Quaternion<T> conjugate = rotation.conjugate();
    return {-(conjugate.toRotationMatrix() * translation), conjugate};
  }
};

// b first, then a.
template <typename T>
Rigid3<T> operator*(const Rigid3<T>& a, const Rigid3<T>& b) {
  return {a.translation + a.rotation * b.translation, (a.rotation * b.rotation).normalized()};
}

template <typename T>
typename Rigid3<T>::Vector operator*(const Rigid3<T>& a, const typename Rigid3<T>::Vector& point) {
  return a.rotation * point + a.translation;
}

// The pose record; binary trajectory files have the same layout. A live pose has only `time`,
// `pos_loc`, `quality`, `sol_quality[1]`, `speed` and `mileage`.
struct SLAMPoseData {
  double time = 0;            // for a live pose, the end of its frame
  double pos_llh[3] = {};     // latitude, longitude (degrees), ellipsoidal height
  double pos_loc[3] = {};     // in the odometry's world frame
  float pos_llh_std[3] = {};  // metres
  float pos_loc_std[3] = {};
  float quality = 0;   // the odometry's scan precision
  double att[3] = {};  // roll, pitch, heading
  float att_std[3] = {};
  double vel[3] = {};
  float vel_std[3] = {};
  double speed = 0;    // m/s
  double mileage = 0;  // since the solver started
  float sol_quality[5] = {};
  std::uint8_t sol_type = 0;
  std::uint8_t sol_status = 0;
  std::int32_t sol_aux_i = 0;
  float sol_aux_f = 0;
  double ref_llh[3] = {};     // the reference position, as `pos_llh`
  double quaternion[4] = {};  // w, x, y, z
};

static_assert(sizeof(SLAMPoseData) == 272 && offsetof(SLAMPoseData, quality) == 80 &&
              offsetof(SLAMPoseData, att) == 88 && offsetof(SLAMPoseData, vel) == 128 &&
              offsetof(SLAMPoseData, speed) == 168 && offsetof(SLAMPoseData, sol_type) == 204 &&
              offsetof(SLAMPoseData, ref_llh) == 216);

// A node of a trajectory: one per lidar frame.
struct PoseNode : SLAMPoseData {
  Rigid3<double> pose;     // of the IMU in the world frame
  std::int32_t index = 0;  // the part of the trajectory; never decreases along it
};

// A live pose, valid only during the call.
using LocatOut = void (*)(const SLAMPoseData& pose, void* user);

}  // namespace SLAM
