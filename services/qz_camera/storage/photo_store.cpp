/*
 * Stores one camera's photos of a project in a container and completes it with a side file and an
 * MD5 report. The public methods only post jobs, which run one after another, so container_,
 * folder_ and the times in side_file_ need no lock. close serves a pause and keeps container_ with
 * its count and digest for reopening, while finish writes the count, drops container_ and reports.
 */
#include "services/qz_camera/storage/photo_store.h"

#include "framework/log/log.h"
#include "framework/util/clock.h"
#include "framework/util/files.h"
#include "framework/util/text.h"

namespace qz::camera {

namespace fs = std::filesystem;

PhotoStore::PhotoStore(int camera, SensorIdentity identity, Md5Reporter report_md5)
    : number_(camera + 1),
      name_(format("Camera%d", number_)),
      report_md5_(std::move(report_md5)),
      side_file_{.sensor = std::move(identity), .data_file_name = name_ + ".cam"},
      jobs_("rk_mpi_storage", kMaxWaitingPhotos) {}

void PhotoStore::rk_mpi_mkdir(const project_start_info& project) {
  jobs_.post([this, project] {
    // A container left from the earlier project is finished first, while folder_ and start_time_
    // still name that project's files.
    finish_container();
    folder_ = fs::path(text_of(project.path)) / "IMG" / name_;
    start_time_ = start_time_in_names(project);
    dir_create(folder_);
    const fs::path calibration = format("/userconfig/CAM-%d.CP", number_);
    if (!copy_into(calibration, folder_)) QZ_LOG_INFO("%s is not copied", calibration.c_str());
  });
}

void PhotoStore::open() {
  jobs_.post([this] { open_container(); });
}

void PhotoStore::add(rkMpiImage photo) {
  if (!jobs_.post_droppable([this, photo = std::move(photo)] { write_photo(photo); })) {
    QZ_LOG_WARN("rk mpi photo buffer%d overflow", number_ - 1);
  }
}

void PhotoStore::close() {
  jobs_.post([this] { close_container(); });
}

void PhotoStore::finish() {
  jobs_.post([this] { finish_container(); });
}

bool PhotoStore::open_container() {
  if (container_ && container_->is_open()) return true;
  const fs::path path = folder_ / side_file_.data_file_name;
  if (std::error_code error; fs::exists(path, error)) {
    QZ_LOG_INFO("相机%d照片文件已存在，追加写入", number_);
  } else {
    QZ_LOG_INFO("相机%d照片文件不存在，重新创建", number_);
    // If the file has gone during a pause, the kept count and digest no longer describe anything,
    // so a new container is begun.
    container_.reset();
  }
  const bool resuming = container_.has_value();
  // A container kept from a pause is reopened and goes on with its count. Otherwise
  // ContainerWriter::open creates the file or reads an existing one back, and only then is a new
  // start time set.
  if (!(resuming ? container_->reopen() : (container_ = ContainerWriter::open(path)).has_value())) {
    QZ_LOG_ERROR("相机%d照片文件打开失败", number_);
    return false;
  }
  QZ_LOG_INFO("相机%d照片文件打开成功: path = %s", number_, path.c_str());
  if (!resuming) {
    side_file_.start_time = unix_time_now();
    QZ_LOG_INFO("相机%d开采集时间: %lf", number_, side_file_.start_time);
    QZ_LOG_INFO("相机%d写照片文件头成功", number_);
    QZ_LOG_INFO("[MD5]相机%d开始计算照片文件MD5", number_);
  }
  return true;
}

void PhotoStore::write_photo(const rkMpiImage& photo) {
  // A photo opens the container itself if need be, so after a failed open each further photo tries
  // again.
  if (!open_container()) return;
  const int size = static_cast<int>(photo.data->size());
  if (container_->append(photo.time, *photo.data)) {
    QZ_LOG_INFO("相机%d写照片文件成功 time = %lf size = %d", number_, photo.time, size);
  } else {
    QZ_LOG_ERROR("相机%d写照片文件失败 time = %lf size = %d", number_, photo.time, size);
  }
  if (const auto duration = container_->last_append_duration(); duration >= kSlowWrite) {
    QZ_LOG_WARN("#error-data# 相机%d写照片文件超过5秒: %dms", number_,
                static_cast<int>(duration.count()));
  }
}

void PhotoStore::close_container() {
  if (!container_ || !container_->is_open()) return;
  if (container_->close()) {
    QZ_LOG_INFO("相机%d照片文件关闭成功", number_);
  } else {
    QZ_LOG_ERROR("相机%d照片文件关闭失败", number_);
  }
}

void PhotoStore::finish_container() {
  if (!container_) return;
  // finish writes the header through a descriptor of its own, so the photos are synced and closed
  // before it.
  close_container();
  side_file_.stop_time = unix_time_now();
  QZ_LOG_INFO("相机%d关采集时间: %lf", number_, side_file_.stop_time);
  const std::optional<Md5Digest> digest = container_->finish();
  const int count = static_cast<int>(container_->count());
  // The container is dropped even if its count could not be written, so that the next project does
  // not go on with it. In that case neither side file nor report follows.
  container_.reset();
  if (!digest) {
    QZ_LOG_ERROR("相机%d写照片数量失败: photo_cnt = %d", number_, count);
    return;
  }
  QZ_LOG_INFO("相机%d写照片数量成功: photo_cnt = %d", number_, count);
  const MD5_INFO_STRUCT info =
      make_md5_info("IMG/" + name_ + "/" + side_file_.data_file_name, *digest);
  QZ_LOG_INFO("[MD5]相机%d结束计算照片文件MD5: %s", number_, info.md5);
  // Before the report, on which others take the folder to be complete. A failure is logged.
  std::ignore = write_side_file(folder_ / ("@@" + start_time_ + "_" + name_ + ".TP"), side_file_,
                                format("相机%dTP", number_));
  report_md5_(info);
}

}  // namespace qz::camera
