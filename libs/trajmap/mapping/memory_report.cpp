/*
 * Writes one log line with the process's memory, read from Linux's /proc, next to the sizes and
 * capacities of the run's point clouds. Sizes tell how many points are in use, capacities how many
 * have memory allocated, so the line shows what a cloud still holds after it was emptied.
 */
#include "libs/trajmap/mapping/memory_report.h"

#include <cstdlib>
#include <fstream>
#include <iomanip>
#include <string>
#include <string_view>

#include "libs/trajmap/core/log.h"

namespace mapping {
namespace {

// Finds the line that starts with the key and reads the number after it; strtoll skips the blanks
// and stops at the unit. A missing file or key gives 0.
long long readProcStatusKilobytes(std::string_view key) {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.starts_with(key)) return std::strtoll(line.c_str() + key.size(), nullptr, 10);
  }
  return 0;
}

struct Storage {
  const char* name;
  std::size_t size = 0;
  std::size_t capacity = 0;
};

std::ostream& operator<<(std::ostream& line, const Storage& storage) {
  const auto& [name, size, capacity] = storage;
  // 0x1p20 is 1,048,576 bytes, so that many points of 32 bytes would show as 32 MB.
  return line << ' ' << name << "_size=" << size << ' ' << name << "_capacity=" << capacity << ' '
              << name << "_capacity_mb=" << capacity * sizeof(PointXYZIRTRGB) / 0x1p20;
}

}  // namespace

void logGenerateMapMemory(const char* stage, const SLAM::ColorCloud& chunk,
                          const SLAM::ColorCloud& checkCloud, const FramesInHand& frames) {
  Storage scans{"scans"};
  for (const SLAM::ColorCloud::Ptr& frame : frames.file) {
    if (!frame) continue;
    scans.size += frame->size();
    scans.capacity += frame->points.capacity();
  }
  SLAM_LOG_INFO << std::fixed << std::setprecision(1) << "GenerateMap memory [" << stage << "]"
                << " save_idx=" << frames.fileIndex << " chunk_idx=" << frames.indexInFile
                << " working_set_mb=" << readProcStatusKilobytes("VmRSS:") / 1024.0
                << " private_mb=" << readProcStatusKilobytes("VmData:") / 1024.0
                << " point_bytes=" << sizeof(PointXYZIRTRGB)
                << Storage{"points_save", chunk.size(), chunk.points.capacity()}
                << Storage{"points_view", checkCloud.size(), checkCloud.points.capacity()} << scans
                << " this_scan_size=" << frames.read << " this_scan_ds_size=" << frames.thinned
                << " this_scan_global_size=" << frames.placed;
}

}  // namespace mapping
