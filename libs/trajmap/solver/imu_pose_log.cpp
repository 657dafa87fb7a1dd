/*
 * Keeps rows of doubles end to end, with their lengths apart, and writes them as binary: the row
 * count, then each row's length and values.
 */
#include "libs/trajmap/solver/imu_pose_log.h"

#include <array>
#include <bit>

#include "libs/file_io/output_file.h"
#include "libs/trajmap/core/log.h"

namespace SLAM {
namespace {

template <typename T>
void put(file_io::OutputFile& file, T value) {
  // The bytes go out in memory order, so the file is little-endian only on such a machine.
  static_assert(std::endian::native == std::endian::little);
  file.write(std::bit_cast<std::array<char, sizeof value>>(value));
}

}  // namespace

void ImuPoseLog::append(std::span<const std::vector<double>> rows) {
  for (const std::vector<double>& row : rows) {
    rowLengths_.push_back(static_cast<std::uint32_t>(row.size()));
    values_.insert(values_.end(), row.begin(), row.end());
  }
}

void ImuPoseLog::save(const std::filesystem::path& path) const {
  file_io::OutputFile file(path);
  if (!file.is_open()) throw std::runtime_error("Cannot open file for writing: " + path.string());
  put<std::uint64_t>(file, rowLengths_.size());
  auto value = values_.begin();
  for (const std::uint32_t length : rowLengths_) {
    // Lengths are widened to eight bytes: rows of 2 and 3 values make a file of 8 + 24 + 32 = 64
    // bytes.
    put<std::uint64_t>(file, length);
    for (std::uint32_t i = 0; i < length; ++i) put(file, *value++);
  }
  if (!file.close()) SLAM_LOG_ERROR << "Failed to write " << path.string();
}

}  // namespace SLAM
