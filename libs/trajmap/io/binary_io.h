#pragma once

#include <trajmap/point_types.h>

#include <cstddef>
#include <string>
#include <vector>

namespace SLAM {

// The run's frame files "TMP_<n>.bin" (docs/slam-files.md). Frames pair with poses by position, so
// each file records the ordinal of its first frame. One object writes, or reads, a run's files in
// order, on one thread.
class BinaryIO {
 public:
  using Frames = std::vector<ColorCloud::Ptr>;

  // Writes the next file; the first one replaces the files of any earlier run. The frames use up
  // their ordinals even when they cannot be written, so that later frames keep their poses.
  [[nodiscard]] bool writeBinaryXYZIRTRGB(const std::string& folder, const Frames& frames);

  // Appends an empty cloud for each frame that is missing since the file read before, then this
  // file's frames. False for a damaged file, whose whole frames are appended all the same.
  bool readBinaryXYZIRTRGB(const std::string& path, Frames& frames);

  // Appends the folder's frame files in order and returns how many frames they hold, or -1 when one
  // of them is not of this version.
  static int FindBinaryFiles(const std::string& folder, std::vector<std::string>& paths);

 private:
  std::size_t filesWritten_ = 0;
  std::size_t framesWritten_ = 0;
  std::size_t framesRead_ = 0;
};

}  // namespace SLAM
