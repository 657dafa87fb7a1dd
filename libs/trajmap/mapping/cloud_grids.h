// The grid thinnings and the display file of the bundle adjustment. Cells are formed like the
// voxels of the plane octree (cellKey); the result lists the cells in the order in which their
// first point came. Points that are not finite are left out.
#pragma once

#include <trajmap/point_types.h>

#include <string>

namespace lidar_ba {

// One input point per cell: the one closest to the cell's centre (the earlier on a tie).
SLAM::ColorCloud keepNearestToCellCentres(const SLAM::ColorCloud& cloud, double cell);

// One point per cell: the cell's first point, moved to the mean of the cell's points.
SLAM::ColorCloud averageCells(const SLAM::ColorCloud& cloud, double cell);

// Writes the cloud as a binary PCD file. A diagnostic only: an empty cloud or a failed write is a
// warning in the log, and false.
bool writeDisplayCloud(const std::string& path, const SLAM::ColorCloud& cloud);

}  // namespace lidar_ba
