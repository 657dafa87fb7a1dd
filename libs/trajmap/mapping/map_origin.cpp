/*
 * Reads a map's geographic origin from a GGA log and logs a message when it has to fall back to
 * zero.
 */
#include "libs/trajmap/mapping/map_origin.h"

#include "libs/trajmap/core/file_lookup.h"
#include "libs/trajmap/core/log.h"
#include "libs/trajmap/io/gnss_data_solver.h"

namespace mapping {

Eigen::Vector3d loadOriginGGAPose(const std::string& outFolder) {
  // Cuts off the last path component: "/data/run/map" gives "/data/run".
  const std::string searchFolder = outFolder.substr(0, outFolder.rfind('/'));
  SLAM::GNSSDataSolver gnss(SLAM::getFileInDict(searchFolder, ".gga", "rtk", /*newest=*/false));
  if (!gnss.loadFileGGA() || gnss.records().empty()) {
    SLAM_LOG_INFO << "Error no valid gga data";
    return Eigen::Vector3d::Zero();
  }
  const SLAM::RTKPoseData& first = gnss.records().front();
  return {first.longitude, first.latitude, first.height};
}

}  // namespace mapping
