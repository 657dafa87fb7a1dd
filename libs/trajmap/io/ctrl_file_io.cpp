/*
 * Pairs surveyed points with trajectory poses and keeps the result as a text file. Points come
 * from the control file if it exists, otherwise from the surveyor's list; both go through the same
 * line parser, as their lines begin alike. Each point then gets the pose nearest in time and is
 * written with its position relative to that pose. Reading the file back for later use only parses
 * and sorts it.
 */
#include "libs/trajmap/io/ctrl_file_io.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iomanip>
#include <iostream>
#include <optional>
#include <sstream>

#include "libs/file_io/output_file.h"

namespace SLAM {
namespace {

// A control file's line begins like the list's: "id,type,a b c,time,x y z". It goes on with
// ",relative x y z,pose x y z w x y z".
std::optional<ControlPoseNode> parseLine(const std::string& line) {
  std::istringstream in(line);
  ControlPoseNode point;
  std::string poleType, poleArms;
  char comma = 0;
  std::getline(in, point.id, ',');
  std::getline(in, poleType, ',');
  std::getline(in, poleArms, ',');
  in >> point.time >> comma >> point.pos_loc[0] >> point.pos_loc[1] >> point.pos_loc[2];
  // Only the part up to the position is required. A line that ends there, as in the surveyor's
  // list, is still a point.
  if (!in || comma != ',') return std::nullopt;
  // Pole type and arms are kept as text and joined again, so they are written back exactly as they
  // were read.
  point.pole = poleType + ',' + poleArms;

  // Read into a separate pose, so that a tail that breaks off halfway leaves the point's own pose
  // untouched.
  Rigid3<double> pose;
  auto& [t, q] = pose;
  double relative = 0;
  // The relative position is read only to get past it, since putLine works it out afresh from the
  // pose. The quaternion stands with w first.
  if (in >> comma >> relative >> relative >> relative >> comma >> t.x() >> t.y() >> t.z() >>
      q.w() >> q.x() >> q.y() >> q.z()) {
    point.pose = pose;
  }
  return point;
}

void putLine(std::ostream& out, const ControlPoseNode& point) {
  // Digits follow the stream's precision, which the caller sets. The entries of a column vector
  // count as rows, so the row separator must be a blank too.
  const Eigen::IOFormat spaced(Eigen::StreamPrecision, Eigen::DontAlignCols, " ", " ");
  const Eigen::Vector3d position(point.pos_loc);
  const auto& [t, q] = point.pose;
  // The inverse pose brings the point into the pose's frame: for a pose at 10 0 0 without
  // rotation, the point 12 1 0 is written as 2 1 0.
  out << point.id << ',' << point.pole << ',' << point.time << ',' << position.format(spaced) << ','
      << (point.pose.inverse() * position).format(spaced) << ',' << t.format(spaced) << ' ' << q.w()
      << ' ' << q.vec().format(spaced) << '\n';
}

std::vector<ControlPoseNode> readPoints(const std::string& path) {
  std::vector<ControlPoseNode> points;
  std::ifstream file(path);
  for (std::string line; std::getline(file, line);) {
    if (const auto point = parseLine(line)) points.push_back(*point);
  }
  return points;
}

bool fail(const std::string& message) {
  std::cerr << message << std::endl;
  return false;
}

}  // namespace

bool CtrlFileIO::convertControlPointsToCtrlFile(const std::vector<PoseNode>& poses,
                                                const std::string& pointListPath,
                                                const std::string& ctrlPath) {
  if (pointListPath.empty()) return fail("Control points file path is empty.");
  if (ctrlPath.empty()) return fail("Output control file path is empty.");
  if (poses.empty()) return fail("Pose vector is empty.");

  std::error_code ignored;
  const bool exists = std::filesystem::exists(ctrlPath, ignored);
  const std::string& source = exists ? ctrlPath : pointListPath;
  // Tested here because readPoints returns an empty list both for a file without points and for
  // one that cannot be opened.
  if (!std::ifstream(source)) return fail("Failed to open file: " + source);
  std::cout << (exists ? "Control file exists, refreshing rela_pos: "
                       : "Creating new control file: ")
            << ctrlPath << std::endl;

  // The text is completed in memory first, as the file to be replaced may be the one the points
  // are read from.
  std::ostringstream text;
  text << std::fixed << std::setprecision(6);
  for (ControlPoseNode& point : readPoints(source)) {
    const auto gap = [&](const PoseNode& pose) { return std::abs(pose.time - point.time); };
    // The list of poses is not empty here, so there is a minimum; of two equally near poses the
    // earlier in the list wins. A point at 10.04 s between poses at 10.0 and 10.1 s takes the
    // first.
    point.pose = std::ranges::min_element(poses, {}, gap)->pose;
    putLine(text, point);
  }
  return file_io::replace_file(ctrlPath, text.view()) || fail("Failed to write file: " + ctrlPath);
}

std::vector<ControlPoseNode> CtrlFileIO::getPostControlPointsFromFile(const std::string& ctrlPath) {
  std::vector<ControlPoseNode> points = readPoints(ctrlPath);
  // Points with the same time keep their order in the file.
  std::ranges::stable_sort(points, {}, &ControlPoseNode::time);
  return points;
}

}  // namespace SLAM
