/*
 * Writes a keyframe's cloud as a fixed text header followed by 16 bytes per point, and reads it
 * back. The reader accepts no other PCD layout: it rebuilds the header with headerFor and
 * compares. An absent or damaged file and a cloud without points all come back as an empty cloud.
 */
#include "libs/trajmap/loop/keyframe_file.h"

#include <array>
#include <bit>
#include <fstream>
#include <string>

#include "libs/file_io/little_endian.h"
#include "libs/trajmap/core/file_lookup.h"

namespace {

using Record = std::array<float, 4>;

constexpr std::string_view kHeaderEnd = "DATA binary\n";

std::string headerFor(std::size_t points) {
  const std::string count = std::to_string(points);
  return "# .PCD v0.7 - Point Cloud Data file format\nVERSION 0.7\nFIELDS x y z intensity\n"
         "SIZE 4 4 4 4\nTYPE F F F F\nCOUNT 1 1 1 1\nWIDTH " +
         count + "\nHEIGHT 1\nVIEWPOINT 0 0 0 1 0 0 0\nPOINTS " + count + "\n" +
         std::string(kHeaderEnd);
}

}  // namespace

bool writeKeyframeFile(const std::filesystem::path& path, const LoopCloud& cloud) {
  std::ofstream file(path, std::ios::binary);
  file << headerFor(cloud.size());
  for (const pcl::PointXYZI& point : cloud) {
    // Copies just the four fields, because PCL's point type also contains padding.
    const auto bytes = std::bit_cast<std::array<char, sizeof(Record)>>(
        Record{point.x, point.y, point.z, point.intensity});
    file.write(bytes.data(), bytes.size());
  }
  // Closing flushes the buffer, so a write that fails only now still shows in good().
  file.close();
  return file.good();
}

LoopCloud readKeyframeFile(const std::filesystem::path& path) {
  LoopCloud cloud;
  const std::string bytes = SLAM::readWholeFile(path);
  const std::size_t headerEnd = bytes.find(kHeaderEnd);
  if (headerEnd == std::string::npos) return cloud;
  const std::size_t dataStart = headerEnd + kHeaderEnd.size();
  const std::size_t count = (bytes.size() - dataStart) / sizeof(Record);
  // The count comes from the file's size, so truncation shows as a mismatch: 10 points cut to 159
  // data bytes give 9, and the header differs.
  if (!bytes.starts_with(headerFor(count))) return cloud;

  cloud.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    const auto record = file_io::load<Record>(bytes.data(), dataStart + i * sizeof(Record));
    cloud.emplace_back(record[0], record[1], record[2], record[3]);
  }
  return cloud;
}
