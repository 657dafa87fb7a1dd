/*
 * Collects timings and per-frame values in memory and turns them into log lines and text files.
 * Stage times and filter profiles add up in the session until 50 frames are complete; then the
 * averages are logged, the window's total is moved into the overall totals and the sums start
 * again. Region records and frame entries are buffered separately and leave memory when their
 * flush methods are called. Changing the output folder drops the session, but not the region
 * records.
 */
#include "libs/trajmap/odometry/odometry_diagnostics.h"

#include <algorithm>
#include <fstream>
#include <iomanip>
#include <sstream>
#include <utility>

#include "libs/trajmap/core/log.h"
#include "libs/trajmap/odometry/filter/stopwatch.h"

namespace {

constexpr int kWindowFrames = 50;

// In the order of LioStageTiming::Stage, because the printing loop uses one index for both the
// name and the time.
constexpr std::array kStageNames{"sync",     "imu",  "downsample", "forget", "kf",
                                 "ekf_math", "post", "map_inc",    "output", "total"};

constexpr char kRegionFile[] = "odometry_process_regions.csv";
// The columns must stay in the order in which writeRecord() passes its values; nothing else ties
// the two together.
constexpr char kRegionHeader[] =
    "frame_index,lidar_end_time,input_point_num,undistort_point_num,downsample_point_num,"
    "return_code,status,total_ms,preprocess_ms,kf_predict_ms,feature_extraction_ms,fov_segment_ms,"
    "kf_update_ms,kf_update_solver_ms,solve_h_ms,map_incremental_ms,world_transform_ms,"
    "xmap_make_points_ms,xmap_insert_ms,xmap_inserted,xmap_replaced,xmap_fused,"
    "xmap_new_chunk_count,xmap_cell_rehash_count,xmap_max_cells_in_chunk,xmap_chunk_count,"
    "xmap_point_count,xmap_memory_bytes,xmap_memory_mb,output_cloud_ms,timing_summary_ms\n";

// The separator goes before all values but the first, so a line has no trailing one. Values are
// written unquoted, in the number format already set on the stream.
template <typename First, typename... Rest>
void writeLine(std::ostream& out, char separator, const First& first, const Rest&... rest) {
  out << first;
  ((out << separator << rest), ...);
  out << '\n';
}

// The two memory columns are filled with 0, which keeps the later columns under their headings.
void writeRecord(std::ostream& out, std::size_t frame_index, const ProcessRegionTimingRecord& r) {
  constexpr int kMemoryNotMeasured = 0;
  const MapInsertStats& m = r.map;
  writeLine(out, ',', frame_index, r.lidar_end_time, r.input_point_num, r.undistort_point_num,
            r.downsample_point_num, r.return_code, r.status, r.total_ms, r.preprocess_ms,
            r.kf_predict_ms, r.feature_extraction_ms, r.fov_segment_ms, r.kf_update_ms,
            r.kf_update_solver_ms, r.solve_h_ms, r.map_incremental_ms, r.world_transform_ms,
            m.xmap_make_points_ms, m.xmap_insert_ms, m.xmap_inserted, m.xmap_replaced, m.xmap_fused,
            m.xmap_new_chunk_count, m.xmap_cell_rehash_count, m.xmap_max_cells_in_chunk,
            m.xmap_chunk_count, m.xmap_point_count, kMemoryNotMeasured, kMemoryNotMeasured,
            r.output_cloud_ms, r.timing_summary_ms);
}

}  // namespace

void OdometryDiagnostics::setOutputPath(const std::filesystem::path& folder) {
  // Appending an empty component gives "out" and "out/" the same form, so switching between them
  // keeps the session. An empty folder stays empty, which the other methods read as no output.
  if (std::exchange(folder_, folder / "") != folder / "") resetLioTimingSession();
}

void OdometryDiagnostics::setEnableProcessRegionTiming(bool enabled) {
  region_timing_enabled_ = enabled;
  if (!enabled) records_.clear();
}

void OdometryDiagnostics::setEnableLioFrameDiagnostics(bool enabled) {
  frame_diagnostics_enabled_ = enabled;
  if (enabled) return;
  session_.entries.clear();
  // The file is opened for appending, so a list that is switched on again starts with a new
  // header.
  session_.entries_header_written = false;
}

void OdometryDiagnostics::resetLioTimingSession() { session_ = {}; }

void OdometryDiagnostics::RecordProcessRegionTiming(const ProcessRegionTimingRecord& record) {
  if (region_timing_enabled_) records_.push_back(record);
}

void OdometryDiagnostics::bufferCurrentFrameDiagnostics(const LioFrameDiagnosticEntry& entry) {
  // Without a folder nothing is buffered, and a change of folder clears the entries. The flush can
  // therefore rely on a folder being set whenever there are entries.
  if (frame_diagnostics_enabled_ && !folder_.empty()) session_.entries.push_back(entry);
}

// Call it before accumulateLioStageTiming() for the same frame: that call may close the window and
// clear these sums, and a late profile would count towards the next window. Times are summed in
// seconds and converted when printed.
void OdometryDiagnostics::accumulateKfFrameProfile(
    const odom_filter::IteratedUpdateProfile& profile, const PlaneModel::Statistics& model) {
  UpdateSums& sums = session_.updates;
  ++sums.frames;
  sums.iterations += profile.model_calls;
  sums.rows += model.rows;
  sums.model_time += profile.model_time;
  sums.match_time += model.match_time;
  sums.collect_time += model.collect_time;
  sums.assembly_time += model.assembly_time;
  sums.solve_time += profile.solve_time;
}

void OdometryDiagnostics::accumulateLioStageTiming(const LioStageTiming& stages) {
  for (std::size_t i = 0; i < stages.ms.size(); ++i) session_.stage_sums.ms[i] += stages.ms[i];
  ++session_.stage_frames;
  maybePrintLioStageTiming();
}

void OdometryDiagnostics::maybePrintLioStageTiming() {
  if (session_.stage_frames < kWindowFrames) return;
  std::ostringstream averages;
  averages << std::fixed << std::setprecision(3);
  for (std::size_t i = 0; i < kStageNames.size(); ++i) {
    // The count rises by one per call and is reset at 50, so the divisor is exact: a sum of 1000
    // ms prints as 20.000.
    averages << ' ' << kStageNames[i] << '=' << session_.stage_sums.ms[i] / kWindowFrames;
  }
  SLAM_LOG_INFO << "[LIO_TIMING] last " << kWindowFrames << " frames map=" << mapName()
                << " avg (ms):" << averages.str();
  if (session_.updates.frames > 0) printUpdateTiming();

  // The totals must be taken before the sums are cleared. Overall figures thus advance in steps of
  // 50 frames; after 120 frames they cover 100.
  session_.last_window_total_ms = session_.stage_sums.ms[LioStageTiming::kTotal];
  session_.overall_total_ms += session_.last_window_total_ms;
  session_.overall_frames += kWindowFrames;
  session_.stage_sums = {};
  session_.stage_frames = 0;
  session_.updates = {};
}

void OdometryDiagnostics::printUpdateTiming() const {
  const UpdateSums& sums = session_.updates;
  // Divides by the frames that had a filter update, which may be fewer than 50; the caller makes
  // sure there is at least one. Being a double, it keeps fractions: 7 iterations in 2 frames give
  // 3.50.
  const double frames = sums.frames;
  const auto meanMs = [&](double seconds) { return seconds / frames * odom_filter::kMsPerSecond; };
  // Model time not covered by the three measured parts: 0.10 s less 0.06, 0.01 and 0.02 leaves
  // 0.01 s, or 1 ms per frame over 10 frames. If the parts exceed the whole, 0 is printed.
  const double other = sums.model_time - sums.match_time - sums.collect_time - sums.assembly_time;
  SLAM_LOG_INFO << "[KF_TIMING] last " << kWindowFrames << " frames (kf frames=" << sums.frames
                << ", map=" << mapName() << "): avg_iter=" << std::fixed << std::setprecision(2)
                << sums.iterations / frames << " eff_pts=" << std::setprecision(0)
                << static_cast<double>(sums.rows) / frames << std::setprecision(3)
                << " avg_ms: model=" << meanMs(sums.model_time)
                << " match_p2p=" << meanMs(sums.match_time)
                << " match_collect=" << meanMs(sums.collect_time)
                << " build_h=" << meanMs(sums.assembly_time)
                << " other_h=" << meanMs(std::max(other, 0.0))
                << " ekf_math=" << meanMs(sums.solve_time);
}

void OdometryDiagnostics::FlushProcessRegionTimingLog() {
  constexpr int kSignificantDigits = 10;
  // Takes the records out of the member, so the next flush starts empty. The file is opened
  // without append: a flush with records replaces the earlier contents, and frame_index counts
  // from 0 within it.
  const std::vector<ProcessRegionTimingRecord> records = std::exchange(records_, {});
  if (records.empty()) return;
  std::ofstream file(folder_ / kRegionFile);
  file << kRegionHeader << std::setprecision(kSignificantDigits);
  for (std::size_t i = 0; i < records.size(); ++i) writeRecord(file, i, records[i]);
}

void OdometryDiagnostics::appendLioFrameDiagnosticsToFile() {
  if (session_.entries.empty()) return;
  const std::string name = fileName("_frame_diagnostics.txt");
  std::ofstream file(folder_ / name, std::ios::app);
  if (!file) {
    SLAM_LOG_WARNING << "[LIO_DIAG] failed to open diagnostics log: " << (folder_ / name).string();
    // Returns before the entries are taken or the header is marked as written, so a later call can
    // still write both.
    return;
  }
  if (!std::exchange(session_.entries_header_written, true)) {
    file << "# Per-frame LIO diagnostics flushed every 50 frames\n"
         << fileHeader(name)
         << "# frame effective_feature_count mean_abs_point2plane_residual "
            "bg_x bg_y bg_z ba_x ba_y ba_z\n";
  }
  file << std::fixed << std::setprecision(6);
  for (const LioFrameDiagnosticEntry& e : std::exchange(session_.entries, {})) {
    writeLine(file, ' ', e.frame, e.effective_feature_count, e.mean_abs_point2plane_residual,
              e.gyro_bias.x(), e.gyro_bias.y(), e.gyro_bias.z(), e.accel_bias.x(), e.accel_bias.y(),
              e.accel_bias.z());
  }
}

void OdometryDiagnostics::appendLioTotalTimingToFile() {
  // The frame count stays 0 until the first window is complete, which also keeps the division
  // below from dividing by zero.
  if (folder_.empty() || session_.overall_frames == 0) return;
  const std::string name = fileName("_time_consumption.txt");
  std::ofstream file(folder_ / name, std::ios::app);
  if (!file) {
    SLAM_LOG_WARNING << "[LIO_TIMING] failed to open timing log: " << (folder_ / name).string();
    return;
  }
  if (!std::exchange(session_.total_timing_header_written, true)) {
    file << "# LIO odometry total time (ms)\n"
         << fileHeader(name)
         << "# interval_end_frame last_50_frames last_50_avg_total_ms overall_frames "
            "overall_avg_total_ms\n";
  }
  const std::int64_t frames = session_.overall_frames;
  file << std::fixed << std::setprecision(3);
  // With windows of 1000 and 1500 ms, the second line reads 100 50 30.000 100 25.000. The frame
  // count appears twice, as the interval's end and as the overall count.
  writeLine(file, ' ', frames, kWindowFrames, session_.last_window_total_ms / kWindowFrames, frames,
            session_.overall_total_ms / static_cast<double>(frames));
}

// The prefix follows the map in use, so results of the two maps go to separate files in the same
// folder.
std::string OdometryDiagnostics::fileName(const char* suffix) const {
  return std::string(uses_voxel_map_ ? "xmap" : "kd") + suffix;
}

std::string OdometryDiagnostics::fileHeader(const std::string& file_name) const {
  return std::string("# map_backend: ") + mapName() + "\n# file: " + file_name + '\n';
}
