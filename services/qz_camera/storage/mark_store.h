#pragma once

#include <filesystem>

#include "framework/util/job_queue.h"
#include "services/qz_camera/image.h"

namespace qz::camera {

// Writes one camera's photos of the user's marks as single files, on its own thread and in the
// order of the calls. A photo is stored whole or not at all.
class MarkStore {
 public:
  explicit MarkStore(int camera) : number_(camera + 1), jobs_("rk_mpi_mark", kMaxWaitingPhotos) {}

  void begin_project(const std::filesystem::path& project);
  void add(int mark, rkMpiImage photo);

  void wait_until_idle() const { jobs_.wait_until_idle(); }

 private:
  void write_photo(int mark, const rkMpiImage& photo) const;

  const int number_;
  std::filesystem::path folder_;
  JobQueue jobs_;
};

}  // namespace qz::camera
