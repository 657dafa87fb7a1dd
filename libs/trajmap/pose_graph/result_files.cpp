/*
 * Turns loops, poses and GNSS nodes into space-separated text and hands each finished text to the
 * file writer in one piece. Loop and origin lines leave their leading integers to the caller and
 * get the remaining values from a shared fixed-point helper. A failed write is logged and control
 * returns, so the next file is still attempted.
 */
#include "libs/trajmap/pose_graph/result_files.h"

#include <filesystem>
#include <iomanip>
#include <iostream>
#include <sstream>

#include "libs/file_io/output_file.h"
#include "libs/trajmap/core/log.h"

namespace pose_graph {
namespace {

void save(const std::string& path, const std::ostringstream& text) {
  if (!file_io::write_file(path, text.view())) SLAM_LOG_ERROR << "Failed to create file: " << path;
}

// Puts a space before each value, so the caller writes the line's first field itself. The fixed
// format and the precision stay set on the stream afterwards.
void endLineWith(std::ostream& text, int decimals, std::initializer_list<double> values) {
  text << std::fixed << std::setprecision(decimals);
  for (const double value : values) text << ' ' << value;
  text << '\n';
}

void saveLoopPairsWithOptimizedPose(const std::string& path, std::span<const SLAM::RelaTrans> loops,
                                    std::span<const SLAM::PoseNode> poses) {
  std::ostringstream text;
  int number = 0;
  for (const SLAM::RelaTrans& loop : loops) {
    // Counted before the range check: a skipped loop still uses up its number, so the number
    // remains the loop's position in `loops`, from 1.
    ++number;
    if (loop.frame_index_cur >= poses.size() || loop.frame_index_match >= poses.size()) continue;
    // Two lines per loop, the current frame first. They share number, score, overlap and angle,
    // and differ in frame and pose.
    for (const std::uint64_t frame : {loop.frame_index_cur, loop.frame_index_match}) {
      const auto& [t, q] = poses[frame].pose;
      text << frame << ' ' << number;
      endLineWith(text, 6,
                  {loop.score, loop.overlap, loop.delta_angle, t.x(), t.y(), t.z(), q.w(), q.x(),
                   q.y(), q.z()});
    }
  }
  save(path, text);
}

}  // namespace

void saveLoopPairFiles(const std::string& outputDir, std::span<const SLAM::RelaTrans> proposed,
                       std::span<const SLAM::RelaTrans> accepted,
                       std::span<const SLAM::PoseNode> poses) {
  const std::string folder = outputDir + "/TMP_LoopSearch";
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  if (error) std::cerr << "Failed to create directory: " << error.message() << std::endl;
  saveLoopPairsWithOptimizedPose(folder + "/loop_pairs_before_filter.txt", proposed, poses);
  saveLoopPairsWithOptimizedPose(folder + "/loop_pairs_after_filter.txt", accepted, poses);
}

void saveOriginFiles(const std::string& folder, const SLAM::GNSSNode& origin,
                     const Eigen::Quaterniond& slamToEnu,
                     std::span<const SLAM::GNSSNode> constrainedNodes) {
  std::ostringstream originText;
  originText << origin.pose_index;
  // Eight decimals of a degree of latitude are about a millimetre on the ground.
  endLineWith(originText, 8,
              {origin.time, origin.pos_llh[0], origin.pos_llh[1], origin.pos_llh[2],
               origin.pos_enu.x(), origin.pos_enu.y(), origin.pos_enu.z(), slamToEnu.w(),
               slamToEnu.x(), slamToEnu.y(), slamToEnu.z()});
  save(folder + "/utm_origin_pose.txt", originText);

  std::ostringstream nodesText;
  for (const SLAM::GNSSNode& node : constrainedNodes) {
    // Under the default format's six significant digits, times such as 1234567.1 and 1234568.1
    // would both become 1.23457e+06, hence the fixed format for the time alone.
    nodesText << std::fixed << std::setprecision(3) << node.time << ' ' << std::defaultfloat
              << std::setprecision(6) << node.pos_enu.transpose() << '\n';
  }
  save(folder + "/valid_gnss_enu.txt", nodesText);
}

}  // namespace pose_graph
