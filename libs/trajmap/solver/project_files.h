#pragma once

#include <trajmap/run_types.h>

#include <deque>
#include <filesystem>
#include <vector>

#include "libs/trajmap/core/constraints.h"
#include "libs/trajmap/core/parameters.h"
#include "libs/trajmap/io/cam_decode.h"

namespace SLAM {

// The fixes of a ".gga" file, on the device's clock, or those of a ".PosT" file; else none.
std::vector<GNSSNode> loadGnssNodes(const PPInputPathParams& paths);

// What the stop reads from a run's folders and writes to them (docs/solver.md). A missing input is
// empty. A failed write is logged, and the others are still tried.
class ProjectFiles {
 public:
  explicit ProjectFiles(const SolverParams& params)
      : project_(params.strProjectFolder), temp_(params.strTempFolder), out_(params.strOutFolder) {}

  // `nearTime` is any time of the run: the file does not say which week it is.
  std::vector<IMUData> loadImuSamples(double nearTime) const;
  std::deque<CAMDecode::CAMDecodeData> loadImageIndex(int camera) const;
  std::vector<PoseNode> loadEarlierTrajectory() const;

  void saveTrajectory(const std::vector<PoseNode>& tracked) const;
  void saveOptimisedTrajectories(const std::vector<PoseNode>& optimised,
                                 const std::vector<PoseNode>& tracked) const;
  // The loops and the origin.
  void copyTempFilesToOutFolder() const;
  void pairControlPoints(const std::vector<PoseNode>& optimised) const;

  std::filesystem::path inOutFolder(const char* name) const { return out_ / name; }

 private:
  std::filesystem::path project_;
  std::filesystem::path temp_;
  std::filesystem::path out_;
};

// Copies a text file with its printable characters XOR-ed with the key.
[[nodiscard]] bool encryLogFile(const std::filesystem::path& input,
                                const std::filesystem::path& output, char key);

}  // namespace SLAM
