#pragma once

#include <trajmap/point_types.h>
#include <trajmap/run_types.h>

#include <Eigen/Geometry>
#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <string>

namespace SLAM {

// Writes one map: its numbered LAS files, its preview and its summary. For one thread.
class LasFileIO {
 public:
  enum ZIP_MODE { LAS = 1, LAZ = 2 };  // LAZ is not supported: every write fails
  enum COLOR_MODE { NO_COLOR = 0, COLOR = 1 };
  enum TIME_MODE { POINT_TIME = 0 };

  // The callback may be null.
  LasFileIO(ZIP_MODE zipMode, COLOR_MODE colorMode, TIME_MODE, POSProgressTime progressCallback,
            void* userData)
      : zipMode_(zipMode),
        colorMode_(colorMode),
        progressCallback_(progressCallback),
        userData_(userData) {}

  // Writes the next file of the map and adds it to the summary. An empty cloud or a failed write
  // gives false, and leaves no file and no trace.
  [[nodiscard]] bool writeLas(const std::string& folder, const ColorCloud& cloud);
  // Writes a preview, which is no part of the summary.
  [[nodiscard]] bool writeSingleLas(const std::string& path, const ColorCloud& cloud) const;
  // Writes "cloudInfo.json" if there is a map file. False, with a log line, when that fails.
  bool writeCloudInfoJson(const std::string& folder, const std::string& version, double sampleSize,
                          double planeArea) const;

  // Longitude, latitude, height.
  void setOriginLLH(const Eigen::Vector3d& origin) { originLLH_ = origin; }

  // The next writeLas reports percentages from `start` towards `start + span`, and what is left of
  // `budget` seconds that began at `reference` (see wallSeconds).
  void setCurrentProgress(double start, double span, double budget, double reference) {
    window_ = {start, span, budget, reference};
  }
  // Where the last write got to.
  double getCurrentProgress() const { return currentProgress_; }

  static std::string getFilename(int index, const std::string& folder);
  // Reads positions, intensities and times.
  static bool readLasXYZIRTRGB(const std::string& path, ColorCloud& cloud);

 private:
  enum class Kind { Map, Preview };

  struct ProgressWindow {
    double start = 0;
    double span = 0;
    double timeBudget = 0;
    double timeReference = 0;
  };

  // The number of points in the file, which leaves out those that are not numbers.
  std::optional<std::uint64_t> writeFile(const std::string& path, const ColorCloud& cloud,
                                         const Eigen::AlignedBox3f& bounds, Kind kind,
                                         const std::function<void(std::size_t)>& checkpoint) const;
  void advanceProgress(double share);

  ZIP_MODE zipMode_;
  COLOR_MODE colorMode_;
  POSProgressTime progressCallback_;
  void* userData_;
  ProgressWindow window_;
  double currentProgress_ = 0;
  double lastReported_ = 0;

  int fileCount_ = 0;
  std::uint64_t pointCount_ = 0;
  Eigen::AlignedBox3f bounds_;
  double startTime_ = std::numeric_limits<double>::max();
  double endTime_ = std::numeric_limits<double>::lowest();
  Eigen::Vector3d originLLH_ = Eigen::Vector3d::Zero();
};

}  // namespace SLAM
