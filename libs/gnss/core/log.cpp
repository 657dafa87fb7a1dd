/*
 * Appends formatted lines to the log file, opening and closing it for each one, and passes the
 * board's presence to a hook the host installs. A mutex keeps lines of different threads from
 * mixing; the on-off switch and the hook are atomics read without it.
 */
#include "libs/gnss/core/log.h"

#include <sys/time.h>

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <ctime>
#include <mutex>

namespace qz::gnss {
namespace {

constexpr const char* kLogPath = "/mnt/libgnss.log";
constexpr std::size_t kLineBytes = 4096;

struct Logger {
  std::atomic<int> enabled{1};
  std::mutex mutex;
  bool first_line = true;
  std::atomic<void (*)(int)> detect{nullptr};
};

Logger& logger() {
  static Logger instance;
  return instance;
}

const char* tag_of(int level) {
  switch (level) {
    case kLogDebug:
      return "DEBUG";
    case kLogInfo:
      return "INFO";
    case kLogWarn:
      return "WARN";
    case kLogError:
      return "ERROR";
    default:
      return nullptr;
  }
}

}  // namespace

int gnss_curtime_to_str(char* buffer, int size) {
  if (buffer == nullptr || size <= 0) return -1;
  timeval now{};
  gettimeofday(&now, nullptr);
  std::tm utc{};
  gmtime_r(&now.tv_sec, &utc);
  std::snprintf(buffer, static_cast<std::size_t>(size), "%4d-%02d-%02d %02d:%02d:%02d:%06ld",
                utc.tm_year + 1900, utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min,
                utc.tm_sec, static_cast<long>(now.tv_usec));
  return 0;
}

void gnss_debug(int level, const char* format, ...) {
  Logger& log = logger();
  if (log.enabled.load() == 0) return;
  std::lock_guard lock(log.mutex);
  std::FILE* file = std::fopen(kLogPath, "a");
  if (file == nullptr) return;
  if (log.first_line) {
    // Cleared once the file is open, so a failed open leaves the uptime line to a later call.
    log.first_line = false;
    timespec uptime{};
    clock_gettime(CLOCK_MONOTONIC_RAW, &uptime);
    std::fprintf(file, "===========Uptime %lds===========\n", static_cast<long>(uptime.tv_sec));
  }
  char line[kLineBytes];
  std::size_t used = 0;
  if (const char* tag = tag_of(level)) {
    char time[64];
    gnss_curtime_to_str(time, sizeof time);
    const int prefix = std::snprintf(line, sizeof line, "[%s][ %-5s ] %-4s ", time, tag, "LIBGNSS");
    // snprintf returns the length it wanted, not what it wrote, so the offset is held inside the
    // line buffer.
    if (prefix > 0)
      used = static_cast<std::size_t>(prefix) < sizeof line ? prefix : sizeof line - 1;
  }
  va_list args;
  va_start(args, format);
  // Prefix and message share the 4096 bytes; a longer message is cut and still terminated.
  std::vsnprintf(line + used, sizeof line - used, format, args);
  va_end(args);
  std::fprintf(file, "%s\n", line);
  std::fclose(file);
}

int __qz_gnss_set_debug_enable(int enable) {
  logger().enabled.store(enable != 0 ? 1 : 0);
  return 0;
}

void gnss_common_dectct_device_init(void (*detect)(int present)) { logger().detect.store(detect); }

void gnss_detect_gnss_board(int present) {
  // Loaded once, so that the pointer tested is the pointer called even if another thread replaces
  // the hook in between.
  if (auto* detect = logger().detect.load()) detect(present);
}

}  // namespace qz::gnss
