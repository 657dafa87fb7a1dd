#pragma once

#include <deque>
#include <string>

namespace SLAM {

// Reads the index of a camera's photo container ".cam".
class CAMDecode {
 public:
  struct CAMDecodeData {
    static constexpr int kNameIsPath = -1;

    int number = 0;  // the photo's position in the container, or kNameIsPath
    double time = 0;
    std::string name;
  };

  // Replaces the index by the container's whole photos, in time order. The container may be
  // unfinished or damaged, and a missing one has no photos. False only for an empty path.
  static bool getImageData(const std::string& path, std::deque<CAMDecodeData>& index);
};

}  // namespace SLAM
