#include "framework/recording/side_file.h"

#include "framework/log/log.h"
#include "framework/recording/append_file.h"
#include "framework/util/files.h"
#include "framework/util/text.h"

namespace qz {
namespace {

constexpr std::size_t kIdentityFieldBytes = 20;
constexpr std::size_t kGapBytes = 10;
constexpr std::size_t kFileNameBytes = 260;
constexpr std::size_t kTailBytes = 58;
static_assert(3 * kIdentityFieldBytes + kGapBytes + kFileNameBytes + 16 + kTailBytes == 404);

Bytes encode(const SideFile& content) {
  Bytes bytes;
  LittleEndianWriter(bytes)
      .text(content.sensor.system_sn, kIdentityFieldBytes)
      .text(content.sensor.device_sn, kIdentityFieldBytes)
      .text(content.sensor.device_type, kIdentityFieldBytes)
      .zeros(kGapBytes)
      .text(content.data_file_name, kFileNameBytes)
      .write<double>(content.start_time)
      .write<double>(content.stop_time)
      .zeros(kTailBytes);
  return bytes;
}

}  // namespace

bool write_side_file(const std::filesystem::path& path, const SideFile& content,
                     const std::string& label) {
  std::optional<AppendFile> file = AppendFile::open(path);
  if (!file) {
    QZ_LOG_ERROR("%s文件打开失败", label.c_str());
    return false;
  }
  QZ_LOG_INFO("%s文件打开成功: path = %s", label.c_str(), path.c_str());
  if (!file->append(encode(content)) || !file->close()) {
    QZ_LOG_ERROR("%s文件关闭失败", label.c_str());
    return false;
  }
  QZ_LOG_INFO("%s文件关闭成功", label.c_str());
  return true;
}

std::string start_time_in_names(const project_start_info& project) {
  std::string text(text_of(project.start_time));
  std::ranges::replace(text, '/', '_');
  return text;
}

bool copy_into(const std::filesystem::path& file, const std::filesystem::path& folder) {
  const std::optional<std::string> content = read_file(file);
  return content && replace_file(folder / file.filename(), *content);
}

MD5_INFO_STRUCT make_md5_info(std::string_view path_in_project, const Md5Digest& digest) {
  MD5_INFO_STRUCT info;
  set_text(info.path, path_in_project);
  set_text(info.md5, to_hex(digest));
  return info;
}

}  // namespace qz
