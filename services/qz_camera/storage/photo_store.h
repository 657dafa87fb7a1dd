#pragma once

#include "framework/recording/side_file.h"
#include "framework/util/job_queue.h"
#include "services/qz_camera/image.h"
#include "services/qz_camera/storage/container_writer.h"

namespace qz::camera {

// One camera's folder in a project: its container, side file and calibration. The calls return at
// once and are carried out in their order on the store's own thread. A file that cannot be written
// is logged and costs only what was meant for it.
class PhotoStore {
 public:
  PhotoStore(int camera, SensorIdentity identity, Md5Reporter report_md5);

  void rk_mpi_mkdir(const project_start_info& project);
  // Also a project without photos gets a container, if it is opened.
  void open();
  void add(rkMpiImage photo);
  void close();
  // Completes the container, reports its digest and writes the side file.
  void finish();

  void wait_until_idle() const { jobs_.wait_until_idle(); }

 private:
  bool open_container();
  void write_photo(const rkMpiImage& photo);
  void close_container();
  void finish_container();

  const int number_;
  const std::string name_;
  const Md5Reporter report_md5_;
  SideFile side_file_;
  std::filesystem::path folder_;
  std::string start_time_;
  std::optional<ContainerWriter> container_;
  JobQueue jobs_;
};

}  // namespace qz::camera
