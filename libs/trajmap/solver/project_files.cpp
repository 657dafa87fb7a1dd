#include "libs/trajmap/solver/project_files.h"

#include <cctype>
#include <iostream>

#include "libs/file_io/output_file.h"
#include "libs/trajmap/core/file_lookup.h"
#include "libs/trajmap/core/log.h"
#include "libs/trajmap/io/ctrl_file_io.h"
#include "libs/trajmap/io/gnss_data_solver.h"
#include "libs/trajmap/io/imu_decode.h"
#include "libs/trajmap/io/pose_file.h"
#include "libs/trajmap/loop/loop_result_file.h"

namespace SLAM {
namespace {

namespace fs = std::filesystem;

enum class Form { Full, Local };

void savePoses(const fs::path& path, const std::vector<PoseNode>& poses, Form form) {
  if (poseFile().savePose(path, poses, form == Form::Local) == poseFile::SAVE_FAILED) {
    SLAM_LOG_ERROR << "Failed to write " << path.string();
  }
}

// A missing source gives an empty copy, and a last line gets its line feed.
void copyTextFile(const fs::path& source, const fs::path& folder) {
  std::string text = readWholeFile(source);
  if (!text.empty() && text.back() != '\n') text += '\n';
  if (const fs::path target = folder / source.filename(); !file_io::write_file(target, text)) {
    SLAM_LOG_ERROR << "Failed to write " << target.string();
  }
}

}  // namespace

std::vector<GNSSNode> loadGnssNodes(const PPInputPathParams& paths) {
  SLAM_LOG_INFO << "POST: " << paths.gnssPath;
  GNSSDataSolver solver(paths.gnssPath, paths.timeDiffPath);
  if (paths.gnssPath.ends_with(".gga")) {
    if (solver.loadFileGGA()) solver.setDiffTimeToFake();
  } else if (paths.gnssPath.ends_with(".PosT")) {
    solver.loadFilePosT();
  } else if (paths.gnssPath.empty()) {
    SLAM_LOG_INFO << "WARNINIG_GNSS_FILE_NO_SET";
  }
  SLAM_LOG_INFO << "Load GGA End";
  return std::vector<GNSSNode>(solver.records().begin(), solver.records().end());
}

std::vector<IMUData> ProjectFiles::loadImuSamples(double nearTime) const {
  const std::deque<IMUData> samples =
      IMUDecode().imrDecoder(getFileInDict(project_, ".imr", "", /*newest=*/false), nearTime);
  return {samples.begin(), samples.end()};
}

// The project numbers its cameras from 1.
std::deque<CAMDecode::CAMDecodeData> ProjectFiles::loadImageIndex(int camera) const {
  const std::string name = "Camera" + std::to_string(camera + 1);
  std::deque<CAMDecode::CAMDecodeData> index;
  CAMDecode::getImageData(project_ / "IMG" / name / (name + ".cam"), index);
  return index;
}

std::vector<PoseNode> ProjectFiles::loadEarlierTrajectory() const {
  std::vector<PoseNode> poses;
  poseFile().loadPose(temp_, poses);
  return poses;
}

void ProjectFiles::saveTrajectory(const std::vector<PoseNode>& tracked) const {
  for (const fs::path& folder : {out_, temp_}) {
    savePoses(folder / "trajectory3d.tra", tracked, Form::Full);
  }
  SLAM_LOG_INFO << "poseFileIO.savePose trajectory3d.tra Done";
}

void ProjectFiles::saveOptimisedTrajectories(const std::vector<PoseNode>& optimised,
                                             const std::vector<PoseNode>& tracked) const {
  for (const fs::path& folder : {out_, temp_}) {
    savePoses(folder / "trajectory3d_optimized.tra", optimised, Form::Full);
  }
  SLAM_LOG_INFO << "poseFileIO.savePose trajectory3d_optimized.tra Done";
  savePoses(out_ / "result_trajectory3d.txt", optimised, Form::Local);
  for (const fs::path& folder : {out_, temp_}) {
    savePoses(folder / "trajectory3d_optimized.txt", optimised, Form::Local);
    savePoses(folder / "trajectory3d_slam.txt", tracked, Form::Local);
  }
  SLAM_LOG_INFO << "poseFileIO.savePose trajectory3d_optimized.txt Done";
}

void ProjectFiles::copyTempFilesToOutFolder() const {
  copyTextFile(LoopResultFile::folderIn(temp_) / LoopResultFile::kName, out_);
  copyTextFile(temp_ / "utm_origin_pose.txt", out_);
}

void ProjectFiles::pairControlPoints(const std::vector<PoseNode>& optimised) const {
  const std::string list = getFileInDict(project_, ".point", "ctrl", /*newest=*/false);
  const std::string paired = list.substr(0, list.rfind('/')) + "/PairedCtrl.ctrl";
  std::cout << "point_path:" << list << "\nctrl_path:" << paired << std::endl;
  if (!CtrlFileIO::convertControlPointsToCtrlFile(optimised, list, paired) && !list.empty()) {
    SLAM_LOG_WARNING << "No control points written to " << paired;
  }
}

bool encryLogFile(const fs::path& input, const fs::path& output, char key) {
  if (!fs::is_regular_file(input)) return false;
  std::string text = readWholeFile(input);
  for (char& character : text) {
    if (std::isprint(character)) character ^= key;
  }
  return file_io::write_file(output, text);
}

}  // namespace SLAM
