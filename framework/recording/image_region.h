#pragma once

#include <memory>

#include "messages/image.h"

namespace qz {

struct UnmapImageRegion {
  void operator()(laserSlamImage* region) const;
};

// One camera's shared memory. It has no lock: the writer stores the time last.
using ImageRegion = std::unique_ptr<laserSlamImage, UnmapImageRegion>;

// Creates the memory when it is missing. Null (logged) on failure.
ImageRegion map_image_region(int camera);

// The time, ordered against the accesses to the rest of the record.
double load_image_time(laserSlamImage& region);
void store_image_time(laserSlamImage& region, double time);

}  // namespace qz
