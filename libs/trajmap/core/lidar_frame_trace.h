// Where lidar frames get lost on their way through the solver. The counters are the process's, so
// they add up over its runs; any thread may count.
#pragma once

#include <atomic>

namespace SLAM::LiDARFrameTrace {

// For a producer that reads frames from files.
inline std::atomic<int> g_pcd_pushed;
inline std::atomic<int> g_pcd_skip_load;
inline std::atomic<int> g_pcd_skip_empty;
inline std::atomic<int> g_disk_gap_count;

inline std::atomic<int> g_push_skip_first;
inline std::atomic<int> g_push_time_error;  // or the frame was empty
inline std::atomic<int> g_buffer_overflow;

inline std::atomic<int> g_drop_sync_imu_empty;
inline std::atomic<int> g_drop_sync_imu_late;
inline std::atomic<int> g_drop_odom_imu_few;
inline std::atomic<int> g_drop_odom_lidar_few;

inline std::atomic<int> g_lio_processed;
inline std::atomic<int> g_lio_loss_report;  // gaps between frames

void reset();

// Logs the time window of a dropped frame.
void logCloudWindow(const char* tag, double begin, double end);

// Logs all counters.
void printSummary();

}  // namespace SLAM::LiDARFrameTrace
