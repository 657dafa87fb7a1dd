#pragma once

#include <trajmap/point_types.h>

#include <filesystem>
#include <memory>
#include <optional>

#include "libs/trajmap/core/constraints.h"

class LoopSearch;

namespace SLAM {

// A run's loop closure. It works in the background, in a folder of its own within the temporary
// folder. One thread at a time calls it.
class LoopSolver {
 public:
  // Removes the results and keyframes of an earlier run.
  explicit LoopSolver(const std::filesystem::path& tempFolder);
  ~LoopSolver();

  // Loops name frames by the order of these calls, so exactly the frames of the trajectory that is
  // going to be optimised must come here. Never waits for the search.
  void processLiDARFrame(const LidarCloud& cloud, const PoseNode& pose, const GNSSNode& gnss = {});

  // The seconds spanned by the latest loop, if any was found since the last call.
  std::optional<double> getLoopStatus();

  // Finishes the search, writes the result file and deletes the keyframes.
  void stopSolver();

 private:
  std::filesystem::path keyframe_dir_;
  std::unique_ptr<LoopSearch> search_;
  std::uint64_t frame_counter_ = 0;
};

}  // namespace SLAM
