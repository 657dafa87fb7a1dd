/*
 * Writes mark photos to files of their own on the thread of jobs_. folder_ is set and read only
 * inside jobs, so it needs no lock, and photos queued before begin_project still go to the earlier
 * project's folder.
 */
#include "services/qz_camera/storage/mark_store.h"

#include <unistd.h>

#include "framework/log/log.h"
#include "framework/recording/append_file.h"
#include "framework/util/files.h"
#include "framework/util/text.h"
#include "services/qz_camera/storage/container_writer.h"

namespace qz::camera {

void MarkStore::begin_project(const std::filesystem::path& project) {
  jobs_.post([this, project] {
    folder_ = project / "MARK";
    dir_create(folder_);
  });
}

void MarkStore::add(int mark, rkMpiImage photo) {
  if (!jobs_.post_droppable([this, mark, photo = std::move(photo)] { write_photo(mark, photo); })) {
    QZ_LOG_WARN("rk mpi mark buffer%d overflow", number_ - 1);
  }
}

void MarkStore::write_photo(int mark, const rkMpiImage& photo) const {
  const std::filesystem::path path =
      folder_ / format("Mark%d/cam%d", mark, number_) / photo_name(photo.time);
  dir_create(path.parent_path());
  std::optional<AppendFile> file = AppendFile::open(path);
  if (!file) {
    QZ_LOG_ERROR("相机%dMARK照片文件打开失败", number_);
    return;
  }
  QZ_LOG_INFO("相机%dMARK照片文件打开成功: path = %s", number_, path.c_str());
  const bool written = file->append(*photo.data);
  if (const auto duration = file->last_append_duration(); duration >= kSlowWrite) {
    QZ_LOG_WARN("#error-data# 相机%d写MARK照片文件超过5秒: %dms", number_,
                static_cast<int>(duration.count()));
  }
  // A failed close counts like a failed write, as the data may not have reached the card. The file
  // is then removed so that no partial photo stays behind.
  if (!written || !file->close()) {
    QZ_LOG_ERROR("相机%dMARK照片文件关闭失败", number_);
    ::unlink(path.c_str());
    return;
  }
  QZ_LOG_INFO("相机%d写MARK照片文件成功 time = %lf size = %d", number_, photo.time,
              static_cast<int>(photo.data->size()));
  QZ_LOG_INFO("相机%dMARK照片文件关闭成功", number_);
}

}  // namespace qz::camera
