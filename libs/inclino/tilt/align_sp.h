// Static and pose alignment of an IMU on a survey pole: levels from a static spell, integrates the
// gyros while the pole is tilted about its tip, and finds the heading by matching the antenna's
// predicted movement with the RTK one. Body forward, right, down; navigation north, east, down.
#pragma once

#include <Eigen/Geometry>
#include <cstdint>
#include <deque>
#include <memory>

#include "libs/inclino/navkit/log.h"
#include "libs/inclino/navkit/vector.h"
#include "libs/inclino/trace/text_log.h"

namespace qz::inclino {

struct navkit_imud_s {
  navkit_time_s time;
  std::int32_t valid = 0;
  Eigen::Vector3d acc = Eigen::Vector3d::Zero();   // m/s²
  Eigen::Vector3d gyro = Eigen::Vector3d::Zero();  // rad/s
  std::int32_t mark = 0;
};

struct navkit_gnssd_s {
  navkit_time_s time;
  std::int32_t valid = 0;
  std::int32_t status = 0;  // 4 RTK fixed; any other is ignored
  Eigen::Vector3d xyz = Eigen::Vector3d::Zero();
};

class AlignSp {
 public:
  // 0 restart, 1 waiting for a static spell, 2 levelled, 4 aligned.
  enum State : std::int32_t {
    kRestart = 0,
    kWaiting = 1,
    kLevelled = 2,
    kMatched = 3,
    kAligned = 4
  };

  explicit AlignSp(const Eigen::Vector3d& rbo_b) : rbo_b_(rbo_b) {}

  void prc(const navkit_imud_s* imu, const navkit_gnssd_s* gnss);
  void set_kinestate(bool is_static, double static_time);
  void set_rbo_b(const Eigen::Vector3d& v) { rbo_b_ = v; }
  void set_gyobias(const Eigen::Vector3d& v) { gyobias_ = v; }

  State state = kRestart;
  std::int32_t week = 0;
  double tow = 0;
  Eigen::Vector3d rpy = Eigen::Vector3d::Zero();  // roll, pitch, yaw
  Eigen::Vector3d rpy_std = Eigen::Vector3d::Zero();
  TextLog* fp = nullptr;  // optional trace, not owned

 private:
  struct Mark {
    navkit_time_s time;
    Eigen::Vector3d dpos;
  };

  void detect_static(const navkit_imud_s& imu);
  void level(const navkit_imud_s& imu);
  void heading(const navkit_gnssd_s& gnss);

  bool detect_enabled_ = true;
  bool is_static_ = false;
  double static_time_ = 0;
  bool detector_static_ = false;
  navkit_time_s t_static_;
  ins_vector_s norm_{.elem_size = sizeof(double)}, ax_{.elem_size = sizeof(double)},
      ay_{.elem_size = sizeof(double)}, az_{.elem_size = sizeof(double)};
  Eigen::Vector3d rbo_b_;
  Eigen::Vector3d gyobias_ = Eigen::Vector3d::Zero();
  navkit_time_s t_init_, t_last_;
  Eigen::Matrix3d cbn0_ = Eigen::Matrix3d::Identity(), cbn_ = Eigen::Matrix3d::Identity();
  Eigen::Matrix3d cnN_ = Eigen::Matrix3d::Identity();
  Eigen::Vector3d rbo_n0_ = Eigen::Vector3d::Zero();
  std::deque<Mark> history_;
  Eigen::Vector3d dpos_imu_ = Eigen::Vector3d::Zero(), dpos_gnss_ = Eigen::Vector3d::Zero();
  Eigen::Vector3d xyz_ref_ = Eigen::Vector3d::Zero();
};

}  // namespace qz::inclino
