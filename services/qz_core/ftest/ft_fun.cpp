#include "services/qz_core/ftest/ft_fun.h"

#include <array>
#include <thread>

#include "framework/log/log.h"
#include "framework/util/clock.h"
#include "framework/util/files.h"
#include "framework/util/process.h"

namespace qz::ftest {
namespace {

constexpr std::size_t kNameCompareChars = 32;
constexpr std::size_t kMaxFolderPath = 250;
constexpr auto kPollInterval = std::chrono::milliseconds(10);

constexpr const char* kSftpHome = "/home/sftp";
struct SharedFolder {
  const char* real;
  const char* view;
};
constexpr std::array<SharedFolder, 2> kSharedFolders = {{
    {"/userconfig", "/home/sftp/userconfig"},
    {"/log", "/home/sftp/log"},
}};

constexpr const char* kConfigMount = "/config";
constexpr const char* kConfigPartition = "/dev/disk/by-partlabel/config";
constexpr const char* kUserConfig = "/userconfig";
constexpr const char* kShadowFlag = "/etc/shadow_flag";

int wait_flag(const std::atomic<std::uint8_t>& flag, bool set, std::chrono::milliseconds timeout) {
  const std::uint64_t start = get_local_time_ms();
  for (;;) {
    if ((flag.load(std::memory_order_acquire) != 0) == set) return 0;
    if (get_local_time_ms() - start >= static_cast<std::uint64_t>(timeout.count())) return -1;
    std::this_thread::sleep_for(kPollInterval);
  }
}

bool run_logged(const std::vector<std::string>& arguments) {
  const bool ok = run_program(arguments).ok();
  if (!ok) QZ_LOG_WARN("%s %s failed", arguments[0].c_str(), arguments.back().c_str());
  return ok;
}

// Whether a file system is mounted right at the path.
bool is_mount_point(const std::filesystem::path& path) {
  const std::optional<std::string> mounts = read_file("/proc/self/mountinfo");
  if (!mounts) return false;
  const std::string needle = " " + path.string() + " ";
  std::size_t at = 0;
  while (at < mounts->size()) {
    const std::size_t end = std::min(mounts->find('\n', at), mounts->size());
    const std::string_view line = std::string_view(*mounts).substr(at, end - at);
    // The fifth field is the mount point: "id parent major:minor root mount-point ..."
    std::size_t field = 0;
    for (int i = 0; i < 4 && field != std::string_view::npos; ++i)
      field = line.find(' ', field + 1);
    if (field != std::string_view::npos && line.substr(field).starts_with(needle)) return true;
    at = end + 1;
  }
  return false;
}

}  // namespace

const FtHandler* cmd_api_match(std::string_view name, std::span<const ft_cmd_entry> table) {
  const std::string_view wanted = name.substr(0, kNameCompareChars);
  for (const ft_cmd_entry& row : table) {
    if (std::string_view(row.name).substr(0, kNameCompareChars) == wanted) return &row.handler;
  }
  QZ_LOG_WARN("cmd %.*s match fault", static_cast<int>(name.size()), name.data());
  return nullptr;
}

int wait_flag_clear(const std::atomic<std::uint8_t>& flag, std::chrono::milliseconds timeout) {
  return wait_flag(flag, false, timeout);
}

int wait_flag_set(const std::atomic<std::uint8_t>& flag, std::chrono::milliseconds timeout) {
  return wait_flag(flag, true, timeout);
}

bool folder_exists(const std::filesystem::path& path) {
  std::error_code error;
  return std::filesystem::is_directory(path, error);
}

bool delete_folder(const std::filesystem::path& path) {
  if (path.native().size() >= kMaxFolderPath) {
    QZ_LOG_ERROR("error: command buffer overflow.\n");
    return false;
  }
  std::error_code error;
  std::filesystem::remove_all(path, error);
  if (error) {
    QZ_LOG_ERROR("folder %s not deleted: %s", path.c_str(), error.message().c_str());
    return false;
  }
  QZ_LOG_INFO("folder %s deleted.\n", path.c_str());
  return true;
}

int get_month_number_from_str(std::string_view text) {
  static constexpr std::array<std::string_view, 12> kMonths = {
      "Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  for (std::size_t i = 0; i < kMonths.size(); ++i) {
    if (kMonths[i] == text) return static_cast<int>(i) + 1;
  }
  return 0;
}

void SftpView::sftp_dir_lock(bool lock) {
  const std::lock_guard guard(mutex_);
  if (lock == locked_) return;
  if (!lock) {
    std::error_code error;
    std::filesystem::create_directories("/userconfig/hw", error);
    for (const SharedFolder& folder : kSharedFolders) {
      std::filesystem::create_directories(folder.view, error);
      run_logged({"mount", "--bind", folder.real, folder.view});
      run_logged({"chown", "sftp:sftp", folder.view});
    }
    run_program({"sync"});
    locked_ = false;
    QZ_LOG_INFO("sftp dir unlock");
    return;
  }
  bool withdrawn = true;
  for (const SharedFolder& folder : kSharedFolders) {
    if (is_mount_point(folder.view) && !run_logged({"umount", "-l", folder.view})) {
      withdrawn = false;
      continue;
    }
    std::error_code error;
    // Only an empty directory goes: a mount that stayed keeps what it shows.
    std::filesystem::remove(folder.view, error);
    if (error && error != std::errc::no_such_file_or_directory) {
      QZ_LOG_ERROR("%s stays: %s", folder.view, error.message().c_str());
      withdrawn = false;
    }
  }
  run_program({"sync"});
  if (!withdrawn) {
    QZ_LOG_ERROR("sftp dir lock failed");
    return;
  }
  locked_ = true;
  QZ_LOG_INFO("sftp dir lock");
}

bool SftpView::locked() const {
  const std::lock_guard guard(mutex_);
  return locked_;
}

bool delete_config_file() {
  run_program({"umount", kConfigMount});
  if (is_mount_point(kConfigMount)) {
    QZ_LOG_ERROR("%s is still mounted, not formatted", kConfigMount);
    return false;
  }
  if (!run_logged({"mkfs.ext4", "-F", kConfigPartition})) return false;
  bool emptied = true;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(kUserConfig, error)) {
    std::error_code removal;
    std::filesystem::remove_all(entry.path(), removal);
    if (removal) {
      QZ_LOG_ERROR("%s not removed: %s", entry.path().c_str(), removal.message().c_str());
      emptied = false;
    }
  }
  if (error) emptied = false;
  std::filesystem::remove(kShadowFlag, error);
  run_program({"sync"});
  QZ_LOG_INFO("delete config file");
  return emptied;
}

}  // namespace qz::ftest
