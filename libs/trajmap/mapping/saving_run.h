#pragma once

#include "libs/trajmap/mapping/map_job.h"

namespace mapping {

// Writes the trajectories, the map files, the previews and the summary. It holds one chunk of the
// map in memory at a time.
//
// False when there is nothing to map, a frame file is damaged, or an output other than a preview
// could not be written. A failure is logged and does not keep the other outputs from being tried.
[[nodiscard]] bool saveMap(const MapJob& job);

}  // namespace mapping
