#include "libs/trajmap/io/pose_file.h"

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iomanip>
#include <iostream>
#include <sstream>

#include "libs/file_io/little_endian.h"
#include "libs/file_io/output_file.h"
#include "libs/trajmap/core/angles.h"
#include "libs/trajmap/io/gps_time.h"

namespace SLAM {
namespace {

using std::setprecision;
using std::setw;

constexpr char kCameraHeader[] =
    "       FILE               X         Y          Z         Roll       Pitch      Yaw           "
    "Latitude         Longitude      H-Ell       Roll      Pitch      Heading\n";
constexpr char kTransformHeader[] = "Latitude, Longitude, Height, X, Y, Z, qw, qx, qy, qz\n";

// Calls `visit` with each field of a pose record, so that its padding is never copied.
template <typename Record, typename Visit>
void forEachField(Record& r, Visit visit) {
  const auto each = [&](auto&... fields) {
    (visit(&fields, reinterpret_cast<const char*>(&fields) - reinterpret_cast<const char*>(&r),
           sizeof fields),
     ...);
  };
  each(r.time, r.pos_llh, r.pos_loc, r.pos_llh_std, r.pos_loc_std, r.quality, r.att, r.att_std,
       r.vel, r.vel_std, r.speed, r.mileage, r.sol_quality, r.sol_type, r.sol_status, r.sol_aux_i,
       r.sol_aux_f, r.ref_llh, r.quaternion);
}

std::ostringstream fixedText(int decimals) {
  std::ostringstream text;
  text.imbue(std::locale::classic());
  text << std::fixed << setprecision(decimals);
  return text;
}

template <typename T>
void putField(std::ostream& out, const T& value) {
  out << value << ' ';
}

template <typename T, std::size_t N>
requires std::is_floating_point_v<T>
void putField(std::ostream& out, const T (&values)[N]) {
  for (const T value : values) putField(out, value);
}

// Writes each field, and each element of an array, followed by a space.
template <typename... Fields>
void put(std::ostream& out, const Fields&... fields) {
  (putField(out, fields), ...);
}

void putCompact(std::ostream& out, const PoseNode& node) {
  const auto& [t, q] = node.pose;
  put(out, node.time, t.x(), t.y(), t.z(), q.w(), q.x(), q.y(), q.z(), node.quality);
  out << node.index << '\n';
}

void putFull(std::ostream& out, const PoseNode& node) {
  const double gpsTime = node.time - kGpsToUnixSeconds;
  const auto week = static_cast<std::uint16_t>(std::llround(std::trunc(gpsTime / kSecondsPerWeek)));
  out << setprecision(3);
  put(out, week, gpsTime - week * kSecondsPerWeek);
  out << setprecision(9);
  put(out, node.pos_llh[0], node.pos_llh[1]);
  out << setprecision(3);
  put(out, node.pos_llh[2], "1 43", node.pos_llh_std, "0.000 0.000 1.1 0", node.vel, node.att,
      node.vel_std, node.att_std, node.time, node.sol_quality, int{node.sol_type}, node.quality,
      "0.000 0.000 0.000", node.sol_aux_i, node.pos_loc, node.pos_loc_std, int{node.sol_status},
      node.sol_aux_f, node.ref_llh, node.quaternion);
  out << node.index << '\n';
}

void putCamera(std::ostream& out, const std::string& name, const PoseNode& node) {
  const auto& [t, q] = node.pose;
  // Eigen's z-y-x extraction, yaw in [0°, 180°] and roll and pitch to match, as the file's readers
  // take them; a level pose may read roll and pitch near ±180°.
  const Eigen::Vector3d yawPitchRoll = q.toRotationMatrix().eulerAngles(2, 1, 0) * toDegrees(1);
  out << name << ' ' << setw(11);
  put(out, t.x(), t.y(), t.z(), yawPitchRoll[2], yawPitchRoll[1]);
  out << yawPitchRoll[0] << setprecision(11) << setw(19) << node.pos_llh[0] << ' ' << setw(16)
      << node.pos_llh[1] << ' ' << setprecision(6) << setw(11) << node.pos_llh[2] << ' ' << setw(11)
      << node.att[0] << ' ' << node.att[1] << ' ' << node.att[2] << '\n';
}

// The fields from the first unreadable one on keep their defaults.
PoseNode parseCompact(const std::string& line) {
  std::istringstream in(line);
  const auto read = [&]<typename T>(T& field) {
    if (T value; in >> value) field = value;
  };
  const auto readAll = [&](auto&... fields) { (read(fields), ...); };
  PoseNode node;
  auto& [t, q] = node.pose;
  readAll(node.time, t.x(), t.y(), t.z(), q.w(), q.x(), q.y(), q.z(), node.quality, node.index);
  return node;
}

std::ifstream openTrajectory(const std::filesystem::path& path,
                             std::initializer_list<const char*> namesInFolder) {
  std::error_code ignored;
  if (!std::filesystem::is_directory(path, ignored)) return std::ifstream(path, std::ios::binary);
  for (const char* name : namesInFolder) {
    if (std::filesystem::exists(path / name, ignored)) {
      return std::ifstream(path / name, std::ios::binary);
    }
  }
  return {};
}

}  // namespace

poseFile::SaveResult poseFile::save(const std::string& path, const std::string& bytes) const {
  using Mode = file_io::OutputFile::Mode;
  const Mode mode = mode_ == APPEND ? Mode::kAppend : Mode::kTruncate;
  return file_io::write_file(path, bytes, mode) ? SAVED : SAVE_FAILED;
}

poseFile::SaveResult poseFile::savePose(const std::string& path, const std::vector<PoseNode>& nodes,
                                        bool compact) const {
  return type_ == ASCII ? savePoseASCII(path, nodes, compact) : savePoseBinary(path, nodes);
}

poseFile::SaveResult poseFile::savePoseASCII(const std::string& path,
                                             const std::vector<PoseNode>& nodes,
                                             bool compact) const {
  if (nodes.empty()) return NOTHING_TO_SAVE;
  std::ostringstream text = fixedText(6);
  for (const PoseNode& node : nodes) (compact ? putCompact : putFull)(text, node);
  return save(path, std::move(text).str());
}

poseFile::SaveResult poseFile::savePoseBinary(const std::string& path,
                                              const std::vector<PoseNode>& nodes) const {
  if (nodes.empty()) return NOTHING_TO_SAVE;
  std::string bytes(nodes.size() * sizeof(SLAMPoseData), '\0');
  char* record = bytes.data();
  for (const SLAMPoseData& node : nodes) {
    forEachField(node, [&](const void* field, std::size_t offset, std::size_t size) {
      std::memcpy(record + offset, field, size);
    });
    record += sizeof(SLAMPoseData);
  }
  return save(path, bytes);
}

poseFile::SaveResult poseFile::saveCamPose(const std::string& path,
                                           const CameraPoses& images) const {
  if (images.empty()) return NOTHING_TO_SAVE;
  std::ostringstream text = fixedText(6);
  text << kCameraHeader;
  for (const auto& [name, node] : images) putCamera(text, name, node);
  return save(path, std::move(text).str());
}

poseFile::SaveResult poseFile::saveENUInitTrans(const std::string& path,
                                                const std::vector<PoseNode>& nodes,
                                                const Rigid3<double>& transform) const {
  if (nodes.empty()) return NOTHING_TO_SAVE;
  const auto& [t, q] = transform;
  std::ostringstream text = fixedText(6);
  text << kTransformHeader;
  put(text, nodes.front().ref_llh, t.x(), t.y(), t.z(), q.w(), q.x(), q.y());
  text << q.z() << '\n';
  return save(path, std::move(text).str());
}

bool poseFile::loadPose(const std::string& path, std::vector<PoseNode>& nodes) const {
  return type_ == ASCII ? loadPoseASCII(path, nodes) : loadPoseBinary(path, nodes);
}

bool poseFile::loadPoseASCII(const std::string& path, std::vector<PoseNode>& nodes) const {
  std::ifstream file =
      openTrajectory(path, {"post_process_trajectory.txt", "slam_optimized_trajectory.txt",
                            "trajectory3d_slam.txt", "trajectory3d_optimized.txt"});
  if (!file.is_open()) return false;
  nodes.clear();
  for (std::string line; std::getline(file, line);) nodes.push_back(parseCompact(line));
  return !nodes.empty();
}

bool poseFile::loadPoseBinary(const std::string& path, std::vector<PoseNode>& nodes) const {
  std::ifstream file =
      openTrajectory(path, {"post_process_trajectory.tra", "slam_optimized_trajectory.tra",
                            "trajectory3d_optimized.tra", "trajectory3d.tra"});
  if (!file.is_open()) return false;
  nodes.clear();
  for (char record[sizeof(SLAMPoseData)]; file.read(record, sizeof record);) {
    PoseNode& node = nodes.emplace_back();
    forEachField<SLAMPoseData>(node, [&](void* field, std::size_t offset, std::size_t size) {
      std::memcpy(field, record + offset, size);
    });
    const auto [w, x, y, z] = node.quaternion;
    node.pose = {Eigen::Vector3d(node.pos_loc), {w, x, y, z}};
  }
  std::cout << "LOAD_PATH_" << nodes.size() << std::endl;
  return true;
}

}  // namespace SLAM
