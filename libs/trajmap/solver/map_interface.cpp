#include "libs/trajmap/solver/map_interface.h"

#include "libs/trajmap/core/log.h"

namespace SLAM {

MapInterface::MapInterface(const ParameterServer& server, const SensorExt& ext,
                           POSProgressTime progress, void* user)
    : generator_(server.getSolverParams(), ext, progress, user, /*appender=*/nullptr),
      saver_([this, folder = server.getSolverParams().strTempFolder](const auto& batch) {
        return frameWriter_.writeBinaryXYZIRTRGB(folder, batch);
      }) {
  SLAM_LOG_INFO << "MapInterface constructed";
  generator_.setMapMode(static_cast<float>(server.getMappingParams().samplingGrid),
                        GenerateMap::ColorMode::NONE, GenerateMap::ThumbnailMode::NONE,
                        GenerateMap::FilterMode::NONE, GenerateMap::ASCII_GENERAL);
}

MapInterface::~MapInterface() { SLAM_LOG_INFO << "MapInterface destructed"; }

void MapInterface::saveFrame(const ColorCloud::ConstPtr& frame) {
  auto thin = std::make_shared<ColorCloud>();
  generator_.saveFrameDonwsample(frame, thin);
  saver_.save(std::move(thin));
}

SystemStatus MapInterface::saveMap() {
  const bool allFramesSaved = saver_.finish();
  const SystemStatus status = generator_.saveMap();
  return allFramesSaved ? status : SystemStatus::of(SlamPhase::MapAborted);
}

MapInterface::OdometryData MapInterface::checkOdometryData(const std::string& folder) {
  if (!generator_.loadPose(folder)) return kNoTrajectory;
  return GenerateMap::loadPointCloud(folder) ? kComplete : kNoFrames;
}

}  // namespace SLAM
