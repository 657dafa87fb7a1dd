#include "libs/trajmap/core/parameter_server.h"

#include <stdexcept>

#include "libs/trajmap/core/file_lookup.h"
#include "libs/trajmap/core/log.h"

namespace SLAM {
namespace {

// Gives a field its key's value, if there is one, and logs what is in effect.
struct Binder {
  template <typename T>
  void operator()(const char* key, T& field) const {
    field = config.get(key, field);
    SLAM_LOG_INFO << key << ": " << field;
  }

  const ConfigReader& config;
};

void bind(EnableParams& group, const Binder& key) {
  key("enable.laserOdometryEnableFlag", group.laserOdometryEnableFlag);
  key("enable.loopClosureEnableFlag", group.loopClosureEnableFlag);
  key("enable.generateMapEnableFlag", group.generateMapEnableFlag);
}

void bind(LoopClosureParams& group, const Binder& key) {
  key("loop_closure.maximum_corner_num", group.maximum_corner_num);
  key("loop_closure.corner_thre", group.corner_thre);
  key("loop_closure.descriptor_near_num", group.descriptor_near_num);
  key("loop_closure.descriptor_min_len", group.descriptor_min_len);
  key("loop_closure.descriptor_max_len", group.descriptor_max_len);
  key("loop_closure.non_max_suppression_radius", group.non_max_suppression_radius);
  key("loop_closure.plane_detection_thre", group.plane_detection_thre);
  key("loop_closure.plane_merge_normal_thre", group.plane_merge_normal_thre);
  key("loop_closure.voxel_size", group.voxel_size);
  key("loop_closure.voxel_init_num", group.voxel_init_num);
  key("loop_closure.voxel_size_for_loop", group.voxel_size_for_loop);
  key("loop_closure.proj_image_resolution", group.proj_image_resolution);
  key("loop_closure.proj_dis_min", group.proj_dis_min);
  key("loop_closure.proj_dis_max", group.proj_dis_max);
  key("loop_closure.side_resolution", group.side_resolution);
  key("loop_closure.skip_near_num", group.skip_near_num);
  key("loop_closure.candidate_num", group.candidate_num);
  key("loop_closure.vertex_diff_threshold", group.vertex_diff_threshold);
  key("loop_closure.rough_dis_threshold", group.rough_dis_threshold);
  key("loop_closure.normal_threshold", group.normal_threshold);
  key("loop_closure.dis_threshold", group.dis_threshold);
  key("loop_closure.sqBlindDistance", group.sqBlindDistance);
  key("loop_closure.NUM_THREADS", group.NUM_THREADS);
  key("loop_closure.loop_num", group.loop_num);
  key("loop_closure.loop_freq_limit", group.loop_freq_limit);
  key("loop_closure.trigger_frequency_limiting_factor", group.trigger_frequency_limiting_factor);
}

void bind(PgoParams& group, const Binder& key) {
  key("backend.imu_weight", group.imu_weight);
  key("backend.loop_weight", group.loop_weight);
  key("backend.gnss_weight", group.gnss_weight);
  key("backend.control_weight", group.control_weight);
}

void bind(LaserOdometryParams& group, const Binder& key) {
  key("odometry.acc_cov", group.acc_cov);
  key("odometry.gyr_cov", group.gyr_cov);
  key("odometry.b_acc_cov", group.b_acc_cov);
  key("odometry.b_gyr_cov", group.b_gyr_cov);
  key("odometry.det_range", group.det_range);
  key("odometry.max_pts_num_scan", group.max_pts_num_scan);
  key("odometry.filter_size_surf", group.filter_size_surf);
  key("odometry.filter_size_map", group.filter_size_map);
  key("odometry.solve_mode", group.solve_mode);
  key("odometry.local_map_max_points_per_voxel", group.local_map_max_points_per_voxel);
  key("odometry.scene_mode", group.scene_mode);
  key("odometry.initial_mode", group.initial_mode);
  key("odometry.enable_process_region_timing", group.enable_process_region_timing);
  key("odometry.enable_lio_frame_diagnostics", group.enable_lio_frame_diagnostics);
  key("odometry.enable_time_consumption_cache", group.enable_time_consumption_cache);
}

void bind(MappingParams& group, const Binder& key) {
  key("mapping.samplingGrid", group.samplingGrid);
}

}  // namespace

ParameterServer& ParameterServer::getInstance() {
  static ParameterServer instance;
  return instance;
}

void ParameterServer::setSolverParams(const SolverParams& params) {
  solver_ = params;
  loadPPInputPathParams();
  if (params.param_file.empty()) {
    SLAM_LOG_INFO << "param_file: (none, using struct defaults)";
    loadGroups();
  } else {
    SLAM_LOG_INFO << "param_file: " << params.param_file;
    loadConfig(params.param_file);
  }
}

void ParameterServer::loadConfig(const std::string& path) {
  try {
    config_.loadFromJSON(path);
    loadGroups();
  } catch (const std::exception& error) {
    throw std::runtime_error(std::string("Failed to load config: ") + error.what());
  }
}

void ParameterServer::loadGroups() {
  const Binder binder{config_};
  bind(enable_, binder);
  bind(loopClosure_, binder);
  bind(pgo_, binder);
  bind(odometry_, binder);
  bind(mapping_, binder);
}

void ParameterServer::loadPPInputPathParams() {
  const std::string& project = solver_.strProjectFolder;
  paths_.syncEventsPath = getFileInDict(project, ".bin", "sync_sensors_events", false);
  if (paths_.syncEventsPath.empty()) {
    paths_.syncEventsPath = project + "/GPS/Time/sync_sensors_events.bin";
  }
  paths_.gnssPath = getFileInDict(project, ".PosT", "", false);
  if (paths_.gnssPath.empty()) paths_.gnssPath = getFileInDict(project, ".gga", "", false);
  paths_.timeDiffPath = getFileInDict(project, ".diff", "", false);
}

}  // namespace SLAM
