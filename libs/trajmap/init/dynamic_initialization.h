#pragma once

#include <memory>
#include <vector>

#include "libs/trajmap/init/window_frame.h"
#include "libs/trajmap/odometry/frame/frame_package.h"
#include "libs/trajmap/odometry/manifold/manifold.h"

// The moving start. Registers each frame to the one before until 20 in a row show moderate motion,
// then finds the gravity and the velocity that reconcile those poses with the IMU. It reports its
// progress on standard output. Used once, by one thread.
class DynamicInitialization {
 public:
  DynamicInitialization();
  ~DynamicInitialization();

  void setBias(const Eigen::Vector3d& acc, const Eigen::Vector3d& gyr_deg_per_s);
  void set_gravitynorm(double norm) { gravity_norm_ = norm; }

  // Takes the next package; not to be called once init_done(). Fast or jerky motion, and a package
  // that leaves no points, start the window again.
  void start_to_get_gravity(const common::FramePackage& package);
  bool init_done() const { return init_done_; }

  // Refines the finished result by a batch optimisation; false, and no change, if that is too
  // uncertain. The map is not merged again.
  bool FineOptimization();

  // The results. The package spans the window and holds the map, in the IMU frame at its end.
  const common::FramePackage& result_group() const { return result_group_; }
  // Levels the window's first frame.
  const Eigen::Matrix3d& getInitaialRot() const { return init_rot_; }
  // The window's last frame, relative to its first.
  Eigen::Matrix3d getLastRot() const { return last_pose_.linear(); }
  Eigen::Vector3d getLastTrans() const { return last_pose_.translation(); }
  const Eigen::Vector3d& getLastVel() const { return last_velocity_; }

 private:
  using Scan = pcl::PointCloud<pcl::PointXYZ>;
  struct Registration;

  Scan pushNewscan(const common::FramePackage& package) const;
  Scan::ConstPtr pointcloud_registration(const Scan& deskewed);
  void updataLIOres(const common::FramePackage& package, Scan::ConstPtr scan);
  void solveWindow();
  SLAM::LidarCloud getMergeMap() const;

  odom_init::ImuBias bias_;
  double gravity_norm_ = manifold::kGravity;
  std::unique_ptr<Registration> registration_;

  int scan_count_ = 0;
  Eigen::Isometry3d pose_ = Eigen::Isometry3d::Identity();  // relative to the first scan of all
  double curr_v_ = 0.0;                                     // m/s
  double curr_a_ = 0.0;                                     // its change since the last frame
  std::vector<odom_init::data_msg> frames_;

  bool init_done_ = false;
  common::FramePackage result_group_;
  Eigen::Matrix3d init_rot_ = Eigen::Matrix3d::Identity();
  Eigen::Isometry3d last_pose_ = Eigen::Isometry3d::Identity();
  Eigen::Vector3d last_velocity_ = Eigen::Vector3d::Zero();
};
