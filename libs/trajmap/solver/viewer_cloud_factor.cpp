/*
 * Turns single lidar frames into the live cloud for the viewer. Each frame is coloured if need be,
 * moved by its pose and queued; a full queue is handed to a new thread, which merges, thins and
 * delivers it. The calling thread alone touches the queue and the list of senders.
 */
#include "libs/trajmap/solver/viewer_cloud_factor.h"

#include <utility>

#include "libs/trajmap/core/cloud_tools.h"
#include "libs/trajmap/core/even_thinner.h"

namespace SLAM {
namespace {

constexpr std::size_t kBatchFrames = 9;
constexpr std::size_t kPointLimit = 10'000;

constexpr int kGreenFromIntensity = 30;
constexpr int kRedFromIntensity = 150;
constexpr std::uint8_t kFull = 255;

// Three flat bands: blue, green and red. The first value of a band has a trace of the one before.
void viewIntensityRGB(PointXYZIRTRGB& point) {
  // Truncation comes first, so 150.9 counts as 150 and gets full red with a green of 1, while 151
  // gets pure red.
  const float level = std::trunc(point.intensity);
  point.a = kFull;
  if (level >= kRedFromIntensity) {
    point.r = kFull;
    point.g = level == kRedFromIntensity;
  } else if (level >= kGreenFromIntensity) {
    point.g = kFull;
    point.b = level == kGreenFromIntensity;
  } else {
    point.b = kFull;
  }
}

ColorCloud::Ptr mergeAndThin(const std::vector<ColorCloud>& frames) {
  ColorCloud merged;
  for (const ColorCloud& frame : frames) merged += frame;
  if (merged.size() <= kPointLimit) return std::make_shared<ColorCloud>(std::move(merged));

  auto thin = std::make_shared<ColorCloud>();
  thin->header = merged.header;
  thin->is_dense = merged.is_dense;
  thin->reserve(kPointLimit);
  EvenThinner thinner(merged.size(), kPointLimit);
  // The first and last merged points are never offered to the thinner.
  for (std::size_t i = 1; i + 1 < merged.size(); ++i) {
    if (thinner.keepsNext()) thin->push_back(merged[i]);
  }
  return thin;
}

}  // namespace

void ViewerCloudFactor::sendCloudOutNoColor(const LidarCloud& frame, const PoseNode& node) {
  ColorCloud coloured = cloudTools::toColorCloud(frame);
  for (PointXYZIRTRGB& point : coloured) viewIntensityRGB(point);
  sendCloudOutRGB(std::move(coloured), node);
}

void ViewerCloudFactor::sendCloudOutRGB(ColorCloud frame, const PoseNode& node) {
  // Each frame has its own pose, so it is moved into the common frame before merging.
  pending_.push_back(cloudTools::pointCloudTransfrom(std::move(frame), node.pose));
  if (pending_.size() == kBatchFrames) sendThread(std::exchange(pending_, {}));
}

void ViewerCloudFactor::sendThread(std::vector<ColorCloud> frames) {
  // Only finished deliveries are dropped, because destroying a future from std::async waits for
  // its task.
  std::erase_if(senders_, [](const std::future<void>& sender) {
    return sender.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
  });
  // The future has to be kept: discarding it would block here until the receiver returns.
  senders_.push_back(std::async(std::launch::async,
                                [cloudOut = cloudOut_, user = user_, frames = std::move(frames)] {
                                  cloudOut(mergeAndThin(frames), user);
                                }));
}

}  // namespace SLAM
