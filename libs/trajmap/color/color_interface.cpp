/*
 * Copies the settings and the calibration of each camera in use into the colouring, once, at
 * construction.
 */
#include "libs/trajmap/color/color_interface.h"

namespace SLAM {

ColorInterface::ColorInterface(const ParameterServer& server, const SensorExt& ext) {
  const ColorParams& params = server.getColorParams();
  coloring_.setCameraIndex(params.useCam);
  coloring_.setColorFilter(params.colorfilter);
  for (const int camera : params.useCam) {
    // Numbers that setCameraIndex ignored must not index the calibration arrays.
    if (!coloring_.isInUse(camera)) continue;
    coloring_.setCameraIntrinsicParam(ext.intrinsic[camera], ext.distortion[camera], camera);
    coloring_.setLidarCameraExtrinsicParamDirect(ext.extrinsic[camera], camera);
  }
}

}  // namespace SLAM
