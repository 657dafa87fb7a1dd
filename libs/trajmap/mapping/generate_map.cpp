/*
 * Gathers the settings of a map run in one job description and starts the run with it. The
 * constructor fills in the folders, the points per frame and the progress callback; the setters
 * add the sampling grid and the cameras. Saving hands over the job as it stands at that moment, so
 * the setters have to be called before it.
 */
#include "libs/trajmap/mapping/generate_map.h"

#include "libs/trajmap/io/binary_io.h"
#include "libs/trajmap/io/pose_file.h"
#include "libs/trajmap/mapping/frame_thinning.h"
#include "libs/trajmap/mapping/saving_run.h"

namespace {

constexpr float kMinSamplingGrid = 0.01F;
constexpr float kMaxSamplingGrid = 1.0F;

std::size_t framePointNumOf(int qualityMode) {
  switch (qualityMode) {
    case 0:
      return 5000;
    case 1:
      return 1000;
    case 99:
      return 10000;
    default:
      // Zero stands for a mode without a count of its own; thinning then asks the job for its
      // default.
      return 0;
  }
}

template <typename Mode>
void logMode(const char* kind, Mode mode, std::initializer_list<const char*> names) {
  // The mode's value is the index into the names, so they must be listed in the order of the enum.
  // A negative value turns into a huge index and, like one past the end, logs nothing.
  if (const auto index = static_cast<std::size_t>(mode); index < names.size()) {
    SLAM_LOG_INFO << "GenerateMap " << kind << ": " << names.begin()[index];
  }
}

}  // namespace

GenerateMap::GenerateMap(const SLAM::SolverParams& solverParams, const SLAM::SensorExt& sensorExt,
                         POSProgressTime progressCallback, void* progressUser,
                         SLAM::IAppender* appender)
    : solverParams_(solverParams),
      sensorExt_(sensorExt),
      job_{.binFolder = solverParams.strTempFolder,
           .saveMapFolder = solverParams.strOutFolder,
           .framePointNum = framePointNumOf(solverParams.quality_mode),
           .progressCallback = progressCallback,
           .progressUser = progressUser} {
  // Set before the first message, so that the two lines below already go to this appender.
  setLogAppender(appender);
  SLAM_LOG_INFO << "GenerateMap Rread bin folder: " << job_.binFolder;
  SLAM_LOG_INFO << "GenerateMap save map folder: " << job_.saveMapFolder;
}

void GenerateMap::setMapMode(float samplingGrid, ColorMode colorMode, ThumbnailMode thumbnailMode,
                             FilterMode filterMode, int trajectoryMode) {
  // Both limits are allowed. A NaN fails the comparisons and is treated like a value out of range.
  if (samplingGrid >= kMinSamplingGrid && samplingGrid <= kMaxSamplingGrid) {
    SLAM_LOG_INFO << "GenerateMap sampling grid: " << samplingGrid;
    job_.samplingGrid = samplingGrid;
  } else {
    SLAM_LOG_WARNING << "GenerateMap invalid sampling grid: " << samplingGrid;
    // Also clears a valid grid from an earlier call, so the job never keeps a setting the last
    // call did not ask for.
    job_.samplingGrid.reset();
  }
  logMode("Color", colorMode, {"NONE", "BASIC", "ADVANCED"});
  logMode("Thumbnail", thumbnailMode, {"NONE", "GENERATE"});
  logMode("Filter", filterMode, {"NONE", "BASIC", "ADVANCED"});
  for (const auto& [bit, name] : {std::pair{ASCII_GENERAL, "ASCII_GENERAL"},
                                  {ASCII_HIGH_FREQ, "ASCII_HIGH_FREQ"},
                                  {ASCII_CAMERA, "ASCII_CAMERA"}}) {
    // Each bit is tested by itself, so a combined mode logs several names.
    if (trajectoryMode & bit) SLAM_LOG_INFO << "GenerateMap Trajectory mode: " << name;
  }
}

// A frame within the limit is copied whole, including its first and last point, which thinning
// would drop. With a limit of 0 every frame that has points is thinned.
void GenerateMap::saveFrameDonwsample(const SLAM::ColorCloud::ConstPtr& in,
                                      const SLAM::ColorCloud::Ptr& out) const {
  *out = in->size() <= job_.framePointNum ? *in
                                          : mapping::thinEvenly(*in, job_.framePointNumOrDefault());
}

// Expects six values: the angles about z, y and x in radians, then the translation. The product
// turns a vector about x first, then y, then z. Each call appends another camera, so the order of
// calls sets their order in the job.
void GenerateMap::setCamExtrinsic(const double* extrinsic) {
  job_.camExtrinsics.push_back({Eigen::Vector3d(extrinsic + 3),
                                Eigen::AngleAxisd(extrinsic[0], Eigen::Vector3d::UnitZ()) *
                                    Eigen::AngleAxisd(extrinsic[1], Eigen::Vector3d::UnitY()) *
                                    Eigen::AngleAxisd(extrinsic[2], Eigen::Vector3d::UnitX())});
}

bool GenerateMap::loadPose(const std::string& path, std::vector<SLAM::PoseNode>& poses) {
  return SLAM::poseFile().loadPose(path, poses);
}

bool GenerateMap::loadPointCloud(const std::string& folder) {
  std::vector<std::string> files;
  // Only checks that there are files to read; the list itself is dropped on return.
  if (SLAM::BinaryIO::FindBinaryFiles(folder, files) > 0) return true;
  SLAM_LOG_ERROR << "GenerateMap No binary files to load.";
  return false;
}

SLAM::SystemStatus GenerateMap::saveMap() {
  // The run reports success as a plain bool, which is translated here into the finished or the
  // aborted phase.
  return SLAM::SystemStatus::of(mapping::saveMap(job_) ? SLAM::SlamPhase::MapFinished
                                                       : SLAM::SlamPhase::MapAborted);
}
