/*
 * Manages the folders and frame numbers of a run and leaves the search itself to LoopSearch. The
 * constructor clears old files before the worker starts, and stopSolver() deletes the keyframes
 * after the worker has ended, so that no file disappears while the worker may need it.
 */
#include "libs/trajmap/loop/loop_solver.h"

#include <iostream>

#include "libs/trajmap/core/file_lookup.h"
#include "libs/trajmap/core/log.h"
#include "libs/trajmap/loop/loop_result_file.h"
#include "libs/trajmap/loop/loop_search.h"

namespace SLAM {
namespace {

constexpr double kFramesPerSecond = 10;
constexpr std::uint64_t kMinReportedFrames = 11;

void removeFiles(const std::filesystem::path& folder, const std::string& extension) {
  std::vector<std::string> files;
  getAllFormatFiles(folder, files, extension, /*recursive=*/false);
  std::error_code ignored;
  for (const std::string& file : files) std::filesystem::remove(file, ignored);
}

}  // namespace

LoopSolver::LoopSolver(const std::filesystem::path& tempFolder)
    : keyframe_dir_(LoopResultFile::folderIn(tempFolder) / "TMP_Keyframe") {
  SLAM_LOG_INFO << "LoopSolver constructed Start";
  std::error_code error;
  std::filesystem::create_directories(keyframe_dir_, error);
  if (error) std::cerr << "Failed to create directory: " << error.message() << std::endl;
  removeFiles(keyframe_dir_.parent_path(), ".txt");
  removeFiles(keyframe_dir_, ".pcd");
  search_ = std::make_unique<LoopSearch>(keyframe_dir_.parent_path(), keyframe_dir_);
  SLAM_LOG_INFO << "LoopSolver constructed End";
}

LoopSolver::~LoopSolver() {
  SLAM_LOG_INFO << "LoopSolver destructed Start";
  // The wait for the worker happens here, between the two log lines.
  search_.reset();
  SLAM_LOG_INFO << "LoopSolver destructed End";
}

void LoopSolver::processLiDARFrame(const LidarCloud& cloud, const PoseNode& pose,
                                   const GNSSNode& gnss) {
  // The counter also rises for frames that the gate turns away, so an index is a position in the
  // trajectory and not in the queue.
  search_->processLiDARFrame(cloud, pose, gnss, frame_counter_++);
}

std::optional<double> LoopSolver::getLoopStatus() {
  const std::optional<RelaTrans> loop = search_->getNewLoopStatus();
  // No loop gives 0 frames and so falls under the same limit as a very short one. A loop between
  // frames 200 and 800 spans 600 frames, which is 60 s.
  const std::uint64_t frames = loop ? loop->frame_index_cur - loop->frame_index_match : 0;
  if (frames < kMinReportedFrames) return std::nullopt;
  return static_cast<double>(frames) / kFramesPerSecond;
}

void LoopSolver::stopSolver() {
  SLAM_LOG_INFO << "LoopSolver stopSolver Start";
  search_->stopLoopSearch();
  SLAM_LOG_INFO << "LoopSolver stopLoopSearch Done";
  removeFiles(keyframe_dir_, ".pcd");
  SLAM_LOG_INFO << "LoopSolver stopSolver End";
}

}  // namespace SLAM
