/*
 * Appends bytes to a debug file that is opened on demand. A write without a file first tries to
 * open one; if that fails, its bytes are dropped and the next write tries again. Once open, the
 * file stays in use for the life of the object.
 */
#include "services/qz_nav/tilt/debug_log.h"

#include <ctime>
#include <filesystem>

#include "framework/log/log.h"

namespace qz::nav {
namespace {

constexpr const char* kFolder = "/mnt/imu_debug_data/";
constexpr int kYearOfAnUnsetClock = 2017;

}  // namespace

bool DebugLog::open() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  if (local.tm_year + 1900 <= kYearOfAnUnsetClock) {
    QZ_LOG_WARN("imu log:The system time has not been updated");
    return false;
  }
  std::error_code error;
  if (!std::filesystem::exists(kFolder, error) &&
      !std::filesystem::create_directories(kFolder, error)) {
    QZ_LOG_ERROR("imu log:creat gga data path system cmd err:%s", error.message().c_str());
    return false;
  }
  char name[96];
  std::snprintf(name, sizeof name, "%s%04d%02d%02d_%02d%02d%02d_%s", kFolder, local.tm_year + 1900,
                local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec, kind_);
  // Append mode keeps what a file of the same second and kind already holds.
  file_.reset(std::fopen(name, "a+"));
  if (!file_) {
    QZ_LOG_ERROR("imu log:open file err:%s", name);
    return false;
  }
  QZ_LOG_INFO("imu log:create %s success", name);
  return true;
}

void DebugLog::write(std::string_view bytes) {
  if (!file_ && !open()) return;
  unflushed_ += std::fwrite(bytes.data(), 1, bytes.size(), file_.get());
  // A count equal to the limit still waits: with 4096, the flush comes at 4097 or more.
  if (unflushed_ <= flush_above_) return;
  std::fflush(file_.get());
  unflushed_ = 0;
}

}  // namespace qz::nav
