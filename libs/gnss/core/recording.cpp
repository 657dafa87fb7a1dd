/*
 * Appends the receiver's bytes and the corrections to two files while the switch is on.
 * get_save_dat_config__septentrio_x5 sets `enabled` in the one shared Recorder; both save
 * functions then go through record, which creates the folder and opens the file at the first data
 * and keeps them for later calls. Until the switch has been read, `enabled` is 0 and nothing is
 * written.
 */
#include "libs/gnss/core/recording.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <memory>
#include <system_error>

#include "libs/file_io/output_file.h"
#include "libs/gnss/core/log.h"

namespace qz::gnss {
namespace {

constexpr std::size_t kSwitchBytes = 128;
constexpr int kFirstYearOfASetClock = 2022;
constexpr std::size_t kFolderBytes = 128;

struct File {
  // unique_ptr calls this only for a non-null pointer, so fclose never gets null.
  void operator()(std::FILE* file) const { std::fclose(file); }
};

struct Recorder {
  int enabled = 0;
  char folder[kFolderBytes] = "";
  std::unique_ptr<std::FILE, File> support;
  std::unique_ptr<std::FILE, File> diff;
};

Recorder& recorder() {
  static Recorder instance;
  return instance;
}

QZ_INT32 record(std::unique_ptr<std::FILE, File>& file, const char* name, const char* data,
                QZ_INT32 length) {
  Recorder& rec = recorder();
  if (rec.enabled != 1) return 0;
  // The folder starts empty and is filled only on success, so a failed attempt, such as one with
  // an unset clock, is repeated at the next call. A created name begins with kRecordRoot and is
  // thus longer than 4 characters.
  if (std::strlen(rec.folder) <= 4 &&
      save_create_dir_name(rec.folder, static_cast<QZ_INT32>(sizeof rec.folder)) != 0) {
    return -1;
  }
  if (data == nullptr || length < 0) {
    GNSS_LOG(kLogError, "str is NULL\n");
    return -1;
  }
  if (!file) {
    char path[kFolderBytes + 32];
    std::snprintf(path, sizeof path, "%s/%s", rec.folder, name);
    GNSS_LOG(kLogDebug, "fopen:%s\n", path);
    // Mode "wb" empties an existing file, but the handle is kept afterwards, so later calls append
    // to what this run wrote.
    file.reset(std::fopen(path, "wb"));
    if (!file) {
      GNSS_LOG(kLogError, "open failed %s!\n", std::strerror(errno));
      return -1;
    }
  }
  // The flush hands each block to the system at once, so data already accepted survives a crash of
  // the process.
  if (std::fwrite(data, 1, static_cast<std::size_t>(length), file.get()) !=
          static_cast<std::size_t>(length) ||
      std::fflush(file.get()) != 0) {
    GNSS_LOG(kLogDebug, "write failed!\n");
    return -1;
  }
  return 0;
}

}  // namespace

QZ_INT32 get_save_dat_config__septentrio_x5(const char* path) {
  Recorder& rec = recorder();
  rec.enabled = 0;
  if (path == nullptr) {
    GNSS_LOG(kLogError, "filepath id NULL\n");
    return -1;
  }
  QZ_INT32 result = -1;
  if (std::FILE* file = std::fopen(path, "r")) {
    // The extra byte stays 0, so sscanf finds an end even when all 128 bytes are read.
    char text[kSwitchBytes + 1] = "";
    const std::size_t got = std::fread(text, 1, kSwitchBytes, file);
    std::fclose(file);
    if (got == 0) {
      GNSS_LOG(kLogError, "read %s err\n", path);
    } else {
      // Text without a leading number counts as off, yet the call still succeeds.
      if (std::sscanf(text, "%d", &rec.enabled) != 1) rec.enabled = 0;
      GNSS_LOG(kLogInfo, "support save: %d\n", rec.enabled);
      result = 0;
    }
  } else {
    GNSS_LOG(kLogError, "open %s err\n", path);
  }
  if (!file_io::replace_file(path, "0\n")) GNSS_LOG(kLogError, "reset %s err\n", path);
  return result;
}

QZ_INT32 get_save_dat_config_support() { return recorder().enabled; }

QZ_INT32 save_create_dir_name(char* destination, QZ_INT32 size) {
  if (destination == nullptr || size <= 0) return -1;
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  if (local.tm_year + 1900 < kFirstYearOfASetClock) return -1;
  char name[kFolderBytes];
  const int length = std::snprintf(name, sizeof name, "%s/t_%04d%02d%02d/%02d%02d%02d", kRecordRoot,
                                   local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
                                   local.tm_hour, local.tm_min, local.tm_sec);
  // The root's 14 characters, 11 for the day and 7 for the time make 32, so the destination needs
  // 33 bytes with the terminator.
  if (length < 0 || length >= size) return -1;
  GNSS_LOG(kLogDebug, "dirname: %s\n", name);
  std::error_code error;
  if (!std::filesystem::is_directory(name, error)) {
    std::filesystem::create_directories(name, error);
    if (error) {
      GNSS_LOG(kLogDebug, "mkdir err:%s %s\n", name, error.message().c_str());
      return -1;
    }
    GNSS_LOG(kLogDebug, "creat path:%s\n", name);
  }
  std::memcpy(destination, name, static_cast<std::size_t>(length) + 1);
  return 0;
}

QZ_INT32 save_support_log__septentrio_x5(const char* data, QZ_INT32 length) {
  return record(recorder().support, "Support.sbf", data, length);
}

QZ_INT32 save_diff_log__septentrio_x5(const char* data, QZ_INT32 length) {
  GNSS_LOG(kLogDebug, "==============s_dirName: %s\n", recorder().folder);
  return record(recorder().diff, "diff.bin", data, length);
}

}  // namespace qz::gnss
