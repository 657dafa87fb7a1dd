#include "framework/recording/image_region.h"

#include <fcntl.h>
#include <sys/mman.h>

#include <atomic>
#include <cerrno>
#include <cstring>

#include "framework/log/log.h"
#include "framework/util/unique_fd.h"

namespace qz {

void UnmapImageRegion::operator()(laserSlamImage* region) const {
  ::munmap(region, sizeof *region);
}

ImageRegion map_image_region(int camera) {
  const UniqueFd memory(::shm_open(kImageShmNames[camera], O_RDWR | O_CREAT, 0644));
  void* address = memory && ::ftruncate(memory.get(), sizeof(laserSlamImage)) == 0
                      ? ::mmap(nullptr, sizeof(laserSlamImage), PROT_READ | PROT_WRITE, MAP_SHARED,
                               memory.get(), 0)
                      : MAP_FAILED;
  if (address != MAP_FAILED) return ImageRegion(static_cast<laserSlamImage*>(address));
  QZ_LOG_ERROR("cannot map %s: %s", kImageShmNames[camera], std::strerror(errno));
  return nullptr;
}

double load_image_time(laserSlamImage& region) { return std::atomic_ref(region.time).load(); }

void store_image_time(laserSlamImage& region, double time) {
  std::atomic_ref(region.time).store(time);
}

}  // namespace qz
