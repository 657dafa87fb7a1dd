#pragma once

#include <filesystem>
#include <optional>

#include "framework/recording/append_file.h"
#include "framework/util/md5.h"

namespace qz::camera {

// Appends photos to one camera's container file (docs/camera.md). Belongs to one thread.
class ContainerWriter {
 public:
  // Continues an existing container after its last whole record.
  static std::optional<ContainerWriter> open(const std::filesystem::path& path);

  // On failure the file is cut back, so that count and digest still describe it. The photos are one
  // unbroken run: after a failure to write or sync them, no photo is appended.
  [[nodiscard]] bool append(double utc_time, ByteView jpeg);
  std::chrono::milliseconds last_append_duration() const { return file_->last_append_duration(); }

  // For a pause: the file is synced and closed, and count and digest are kept.
  bool is_open() const { return file_.has_value(); }
  [[nodiscard]] bool close();
  [[nodiscard]] bool reopen();

  // Writes the count into the header and returns the digest of the records followed by the header.
  [[nodiscard]] std::optional<Md5Digest> finish();

  std::uint32_t count() const { return count_; }

 private:
  explicit ContainerWriter(std::filesystem::path path) : path_(std::move(path)) {}

  bool create();
  bool take_over();
  bool write_count(std::uint32_t count) const;
  void account_for(ByteView record);

  std::filesystem::path path_;
  std::optional<AppendFile> file_;
  std::uint64_t size_ = 0;
  std::uint32_t count_ = 0;
  md5_context digest_;
  bool unbroken_ = true;  // no photo has failed to reach the card
};

// A photo's name in a container and as a file.
std::string photo_name(double utc_time);

}  // namespace qz::camera
