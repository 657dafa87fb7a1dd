/*
 * Writes loops as text, one line each with fields separated by spaces, and reads them back. The
 * enum Field has to list the columns in the order in which write() puts them out, since nothing
 * else ties the two together. Invalid loops are written too and dropped only on reading, so the
 * file keeps the whole result of the search.
 */
#include "libs/trajmap/loop/loop_result_file.h"

#include <cctype>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>

#include "libs/trajmap/core/log.h"

namespace SLAM::LoopResultFile {
namespace {

enum Field {
  kCur,
  kMatch,
  kScore,
  kX,
  kY,
  kZ,
  kQw,
  kQx,
  kQy,
  kQz,
  kValid,
  kOverlap,
  kAngle,
  kIndoor
};

std::optional<RelaTrans> parseLoop(const std::string& line) {
  std::vector<std::string> fields;
  std::istringstream stream(line);
  for (std::string field; std::getline(stream, field, ' ');) {
    if (!field.empty()) fields.push_back(field);
  }
  // A line needs at least ten fields, up to the quaternion's z; the later ones may be absent. One
  // that starts with a letter, such as a heading, holds no loop.
  if (fields.size() <= kQz || std::isalpha(fields[kCur].front())) return std::nullopt;

  const auto real = [&](Field field) { return std::strtod(fields[field].c_str(), nullptr); };
  const auto whole = [&](Field field) { return std::strtoll(fields[field].c_str(), nullptr, 10); };
  // Without a column for it, a loop counts as valid. Overlap and angle are in the file but are not
  // read back.
  return RelaTrans{.frame_index_cur = static_cast<std::uint64_t>(whole(kCur)),
                   .frame_index_match = static_cast<std::uint64_t>(whole(kMatch)),
                   .relative_pose = {{real(kX), real(kY), real(kZ)},
                                     {real(kQw), real(kQx), real(kQy), real(kQz)}},
                   .score = real(kScore),
                   .valid = fields.size() > kValid ? static_cast<std::int32_t>(whole(kValid)) : 1,
                   .indoor = fields.size() > kIndoor && whole(kIndoor) != 0};
}

}  // namespace

std::filesystem::path folderIn(const std::filesystem::path& tempFolder) {
  return tempFolder / "TMP_LoopSearch";
}

bool write(const std::filesystem::path& path, std::span<const RelaTrans> loops) {
  std::ofstream file(path);
  if (!file) std::cout << "ERROR_CREATE_FILE_" << path.string() << std::endl;
  for (const RelaTrans& loop : loops) {
    const Eigen::Vector3d& t = loop.relative_pose.translation;
    const Eigen::Quaterniond& q = loop.relative_pose.rotation;
    file << loop.frame_index_cur << ' ' << loop.frame_index_match << ' ' << loop.score
         << std::fixed;
    for (const double value : {t.x(), t.y(), t.z(), q.w(), q.x(), q.y(), q.z()})
      file << ' ' << value;
    file << ' ' << loop.valid << ' ' << loop.overlap << ' ' << loop.delta_angle << ' '
         << loop.indoor << '\n';
  }
  // Closing flushes the rest of the buffer, so a full disk may show only here, and the check has
  // to come afterwards. A file that could not be opened fails it as well.
  file.close();
  if (!file) SLAM_LOG_ERROR << "Failed to write " << path.string();
  return file.good();
}

std::vector<RelaTrans> getLoopSearchResultFromFile(const std::filesystem::path& tempFolder) {
  std::vector<RelaTrans> loops;
  std::ifstream file(folderIn(tempFolder) / kName);
  if (!file) return loops;
  for (std::string line; std::getline(file, line);) {
    const std::optional<RelaTrans> loop = parseLoop(line);
    if (loop && loop->valid != 0) loops.push_back(*loop);
  }
  SLAM_LOG_INFO << "getLoopSearchResult " << loops.size();
  return loops;
}

}  // namespace SLAM::LoopResultFile
