// The parameter groups with their defaults. A field's key in the parameter file is the group's
// prefix followed by the field's name.
#pragma once

#include <string>
#include <vector>

namespace SLAM {

// "enable."
struct EnableParams {
  bool laserOdometryEnableFlag = true;
  bool loopClosureEnableFlag = true;
  bool generateMapEnableFlag = true;
};

// "odometry."
struct LaserOdometryParams {
  double acc_cov = 0.2;
  double gyr_cov = 0.0001;
  double b_acc_cov = 0.0004;
  double b_gyr_cov = 0.0001;
  double det_range = 20.0;
  int max_pts_num_scan = 10000;
  double filter_size_surf = 0.1;
  double filter_size_map = 0.1;
  int solve_mode = 4;
  int local_map_max_points_per_voxel = 1;
  int scene_mode = 3;
  int initial_mode = 0;
  bool enable_process_region_timing = false;
  bool enable_lio_frame_diagnostics = false;
  bool enable_time_consumption_cache = false;

  // The start pose has no keys. The yaw is in radians.
  double initial_x = 0;
  double initial_y = 0;
  double initial_z = 0;
  double initial_yaw = 0;
};

// "loop_closure."
struct LoopClosureParams {
  int maximum_corner_num = 500;
  double corner_thre = 7.0;
  int descriptor_near_num = 15;
  double descriptor_min_len = 2.0;
  double descriptor_max_len = 50.0;
  double non_max_suppression_radius = 2.0;
  double plane_detection_thre = 0.01;
  double plane_merge_normal_thre = 0.1;
  double voxel_size = 1.0;
  int voxel_init_num = 10;
  double voxel_size_for_loop = 0.2;
  double proj_image_resolution = 0.2;
  double proj_dis_min = 0.0;
  double proj_dis_max = 5.0;
  double side_resolution = 0.2;
  int skip_near_num = 50;
  int candidate_num = 50;
  double vertex_diff_threshold = 0.8;
  double rough_dis_threshold = 0.015;
  double normal_threshold = 0.2;
  double dis_threshold = 0.5;
  double sqBlindDistance = 3600.0;
  int NUM_THREADS = 0;
  int loop_num = 0;
  int loop_freq_limit = 0;
  int trigger_frequency_limiting_factor = 0;
};

// "backend." Weight levels: one level is a factor of ten, and exactly 1 switches the kind off.
struct PgoParams {
  double imu_weight = 3.0;
  double loop_weight = 3.0;
  double gnss_weight = 3.0;
  double control_weight = 3.0;
};

// "mapping."
struct MappingParams {
  double samplingGrid = 0.05;
};

// Not read from the file.
struct ColorParams {
  std::vector<int> useCam = {0, 1};
  bool colorfilter = false;
};

// The project's input files.
struct PPInputPathParams {
  std::string syncEventsPath;  // where the journal is or will be
  std::string gnssPath;        // ".PosT", else ".gga", else empty
  std::string timeDiffPath;    // ".diff", or empty
};

}  // namespace SLAM
