#include "services/qz_ux/storage/clean_up.h"

#include "framework/hal/emmc/emmc.h"
#include "framework/log/log.h"
#include "messages/project.h"
#include "services/qz_ux/storage/folder.h"
#include "services/qz_ux/storage/log_archive.h"

namespace qz::ux {
namespace {

namespace fs = std::filesystem;

constexpr double kMinInternalFreeMb = 5120;
constexpr std::size_t kMaxLogFamilies = 20;

struct Storage {
  double total_mb, used_mb, available_mb;

  double used_share() const { return used_mb / total_mb; }
};

std::optional<Storage> get_storage_info(const fs::path& mount_point) {
  constexpr double kBytesPerMb = 1 << 20;
  std::error_code error;
  const fs::space_info space = fs::space(mount_point, error);
  if (error || space.capacity == 0 || !hal_emmc_is_mounted(mount_point)) return std::nullopt;
  return Storage{space.capacity / kBytesPerMb, (space.capacity - space.free) / kBytesPerMb,
                 space.available / kBytesPerMb};
}

bool log_delete_earliest_file(const std::vector<fs::path>& files) {
  const fs::path* earliest = nullptr;
  unsigned earliest_index = 0;
  for (const fs::path& file : files) {
    const std::string name = file.filename();
    const auto index = log_zip_get_index(name);
    if (!index || name.find(".log") == std::string::npos) continue;
    if (earliest && *index >= earliest_index) continue;
    earliest = &file;
    earliest_index = *index;
  }
  if (!earliest || !remove_entry(*earliest)) return false;
  QZ_LOG_INFO("delete log file: %s", earliest->c_str());
  return true;
}

// False when nothing could be deleted.
bool delete_one_log_per_family() {
  bool deleted = false;
  std::size_t families = 0;
  for (const fs::path& folder : folders_in(kLogFolder)) {
    if (folder.filename() == "update" || folder.filename() == "lost+found") {
      QZ_LOG_INFO("ignore dir:%s", folder.c_str());
      continue;
    }
    if (const auto files = files_in(folder); files.size() < 2) {
      QZ_LOG_INFO("dir:%s has one file or less! stop deleting log", folder.c_str());
    } else {
      deleted |= log_delete_earliest_file(files);
    }
    if (++families == kMaxLogFamilies) {
      QZ_LOG_ERROR("log child path too many!!!");
      break;
    }
  }
  return deleted;
}

}  // namespace

void log_partition_size_check(float high, float low) {
  auto storage = get_storage_info(kLogFolder);
  if (low >= high || !storage || storage->used_share() < high) return;
  QZ_LOG_INFO("log need delete! totalSize=%.0fMB, usedSize=%.0fMB", storage->total_mb,
              storage->used_mb);
  while (storage->used_share() > low) {
    if (!delete_one_log_per_family()) {
      QZ_LOG_INFO("log file all lastest");
      break;
    }
    storage = get_storage_info(kLogFolder);
    if (!storage) return;
  }
  QZ_LOG_INFO("log delete complete! totalSize=%.0fMB, usedSize=%.0fMB", storage->total_mb,
              storage->used_mb);
}

void check_internal_storage(std::string_view running_project) {
  const auto storage = get_storage_info("/userdata");
  if (!storage || storage->available_mb > kMinInternalFreeMb) return;
  QZ_LOG_INFO("[MONITOR]internal available capacity: %f", storage->available_mb);

  fs::path oldest;
  auto oldest_time = fs::file_time_type::max();
  for (const fs::path& entry : list_folder(kProjectWorkRoot).value_or(std::vector<fs::path>{})) {
    std::error_code error;
    const auto time = fs::last_write_time(entry, error);
    if (error || entry.filename() == running_project || time >= oldest_time) continue;
    oldest = entry;
    oldest_time = time;
  }
  if (!oldest.empty() && !remove_entry(oldest)) QZ_LOG_ERROR("cannot delete %s", oldest.c_str());
}

}  // namespace qz::ux
