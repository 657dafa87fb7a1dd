#pragma once

#include <Eigen/Core>
#include <string>

namespace mapping {

// Longitude, latitude and height of the first fix, of any quality, in the "rtk.gga" that lies in or
// below the output folder's parent. Zero without one.
Eigen::Vector3d loadOriginGGAPose(const std::string& outFolder);

}  // namespace mapping
