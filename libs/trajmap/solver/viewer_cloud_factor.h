#pragma once

#include <trajmap/types.h>

#include <future>
#include <vector>

namespace SLAM {

// The live cloud: merges nine frames, thins them to 10,000 points and delivers them on a thread of
// their own, so that a slow receiver delays nothing. For one thread. Destruction waits for the
// deliveries under way; a partial batch is dropped.
class ViewerCloudFactor {
 public:
  ViewerCloudFactor(CloudOut cloudOut, void* user) : cloudOut_(cloudOut), user_(user) {}

  // Both take a frame in the body frame of its pose. The first colours it by intensity.
  void sendCloudOutNoColor(const LidarCloud& frame, const PoseNode& node);
  void sendCloudOutRGB(ColorCloud frame, const PoseNode& node);

 private:
  void sendThread(std::vector<ColorCloud> frames);

  CloudOut cloudOut_;
  void* user_;
  std::vector<ColorCloud> pending_;
  std::vector<std::future<void>> senders_;
};

}  // namespace SLAM
