#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <string_view>
#include <vector>

#include "libs/trajmap/odometry/filter/iterated_kalman.h"
#include "libs/trajmap/odometry/maps/local_map.h"
#include "libs/trajmap/odometry/plane_model.h"

// One call of the odometry. The stages that it did not reach stay 0.
struct ProcessRegionTimingRecord {
  double lidar_end_time = 0.0;
  std::size_t input_point_num = 0;
  std::size_t undistort_point_num = 0;
  std::size_t downsample_point_num = 0;
  int return_code = 0;
  std::string_view status;  // a literal
  double total_ms = 0.0;
  double preprocess_ms = 0.0;
  double kf_predict_ms = 0.0;
  double feature_extraction_ms = 0.0;  // thinning
  double fov_segment_ms = 0.0;         // trimming the map
  double kf_update_ms = 0.0;           // the update and the checks of its result
  double kf_update_solver_ms = 0.0;    // the update alone
  double solve_h_ms = 0.0;             // the filter's arithmetic within it
  double map_incremental_ms = 0.0;
  double world_transform_ms = 0.0;
  MapInsertStats map;
  double output_cloud_ms = 0.0;
  double timing_summary_ms = 0.0;
};

// One tracked frame.
struct LioFrameDiagnosticEntry {
  int frame = 0;  // from 1
  int effective_feature_count = 0;
  double mean_abs_point2plane_residual = 0.0;
  Eigen::Vector3d gyro_bias;
  Eigen::Vector3d accel_bias;
};

// Where the time of a tracked frame went, in milliseconds.
struct LioStageTiming {
  enum Stage { kSync, kImu, kDownsample, kForget, kKf, kEkfMath, kPost, kMapInc, kOutput, kTotal };
  std::array<double, kTotal + 1> ms{};
};

// What the odometry measures of itself: averages that are logged every 50 tracked frames, and two
// optional lists that are kept in memory until they are flushed. The files are described in
// docs/odometry.md. Not thread-safe.
class OdometryDiagnostics {
 public:
  void setOutputPath(const std::filesystem::path& folder);
  void setUsesVoxelMap(bool uses) { uses_voxel_map_ = uses; }
  // Switching a list off drops it.
  void setEnableProcessRegionTiming(bool enabled);
  void setEnableLioFrameDiagnostics(bool enabled);
  // Starts the averages and the frame diagnostics anew.
  void resetLioTimingSession();

  void RecordProcessRegionTiming(const ProcessRegionTimingRecord& record);
  void bufferCurrentFrameDiagnostics(const LioFrameDiagnosticEntry& entry);
  void accumulateKfFrameProfile(const odom_filter::IteratedUpdateProfile& profile,
                                const PlaneModel::Statistics& model);
  void accumulateLioStageTiming(const LioStageTiming& stages);

  void FlushProcessRegionTimingLog();
  void appendLioFrameDiagnosticsToFile();
  // Appends the mean frame time of the last completed 50 frames and of all of them.
  void appendLioTotalTimingToFile();

 private:
  struct UpdateSums {
    int frames = 0;
    int iterations = 0;
    std::int64_t rows = 0;
    double model_time = 0.0;
    double match_time = 0.0;
    double collect_time = 0.0;
    double assembly_time = 0.0;
    double solve_time = 0.0;
  };

  struct Session {
    LioStageTiming stage_sums;
    int stage_frames = 0;
    UpdateSums updates;
    std::int64_t overall_frames = 0;
    double overall_total_ms = 0.0;
    double last_window_total_ms = 0.0;
    bool total_timing_header_written = false;
    std::vector<LioFrameDiagnosticEntry> entries;
    bool entries_header_written = false;
  };

  void maybePrintLioStageTiming();
  void printUpdateTiming() const;
  const char* mapName() const { return uses_voxel_map_ ? "XMap" : "kd-tree"; }
  std::string fileName(const char* suffix) const;
  std::string fileHeader(const std::string& file_name) const;

  std::filesystem::path folder_;
  bool uses_voxel_map_ = false;
  bool region_timing_enabled_ = false;
  bool frame_diagnostics_enabled_ = false;
  std::vector<ProcessRegionTimingRecord> records_;
  Session session_;
};
