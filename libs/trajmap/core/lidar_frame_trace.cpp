#include "libs/trajmap/core/lidar_frame_trace.h"

#include "libs/trajmap/core/log.h"

namespace SLAM::LiDARFrameTrace {

void reset() {
  for (std::atomic<int>* counter :
       {&g_pcd_pushed, &g_pcd_skip_load, &g_pcd_skip_empty, &g_disk_gap_count, &g_push_skip_first,
        &g_push_time_error, &g_buffer_overflow, &g_drop_sync_imu_empty, &g_drop_sync_imu_late,
        &g_drop_odom_imu_few, &g_drop_odom_lidar_few, &g_lio_processed, &g_lio_loss_report}) {
    *counter = 0;
  }
}

void logCloudWindow(const char* tag, double begin, double end) {
  SLAM_LOG_WARNING << "[LiDAR_TRACE] " << tag << std::fixed << " cloud=[" << begin << ", " << end
                   << "] span_ms=" << (end - begin) * 1000;
}

void printSummary() {
  SLAM_LOG_INFO << "========== [LiDAR_TRACE] Summary ==========";
  SLAM_LOG_INFO << "  PCD producer: pushed=" << g_pcd_pushed << " skip_load=" << g_pcd_skip_load
                << " skip_empty=" << g_pcd_skip_empty << " disk_filename_gaps=" << g_disk_gap_count;
  SLAM_LOG_INFO << "  pushLiDARData: skip_first_frame=" << g_push_skip_first
                << " time_error=" << g_push_time_error << " buffer_overflow=" << g_buffer_overflow;
  SLAM_LOG_INFO << "  syncAndProcess: drop_imu_empty=" << g_drop_sync_imu_empty
                << " drop_imu_late=" << g_drop_sync_imu_late;
  SLAM_LOG_INFO << "  odometry: drop_imu_few=" << g_drop_odom_imu_few
                << " drop_lidar_few=" << g_drop_odom_lidar_few;
  SLAM_LOG_INFO << "  LIO: processed=" << g_lio_processed << " loss_reports=" << g_lio_loss_report;
  SLAM_LOG_INFO << "============================================";
}

}  // namespace SLAM::LiDARFrameTrace
