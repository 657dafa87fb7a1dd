#pragma once

#include <trajmap/point_types.h>

#include <cstddef>
#include <span>

namespace mapping {

// The frames that a saving run has in hand.
struct FramesInHand {
  int fileIndex = -1;
  int indexInFile = -1;
  std::span<const SLAM::ColorCloud::Ptr> file;  // null once released
  // The current frame's points as read, thinned and placed.
  std::size_t read = 0;
  std::size_t thinned = 0;
  std::size_t placed = 0;
};

// Logs what the process and the run's clouds take.
void logGenerateMapMemory(const char* stage, const SLAM::ColorCloud& chunk,
                          const SLAM::ColorCloud& checkCloud, const FramesInHand& frames);

}  // namespace mapping
