#pragma once

// The services' log: one family of files per category, /log/<category>/<category>_<n>_<date>.log.
// Every line is written through before the call returns. All functions are thread-safe. Until the
// log is started, lines go to standard error.

#include <array>
#include <filesystem>
#include <initializer_list>
#include <string_view>

namespace qz {

enum class LogLevel : unsigned char {
  kDebug = 20,
  kInfo = 40,
  kNotice = 60,
  kWarn = 80,
  kError = 100,
  kFatal = 120,
};

inline constexpr std::array<std::string_view, 14> modNames = {
    "qz_core",  "qz_ux",      "qz_cli",  "qz_slam", "qz_camera", "qz_nav",   "qz_motor",
    "qz_power", "qz_monitor", "qz_gnss", "qz_imu",  "qz_htime",  "qz_tsync", "qz_upload"};

inline constexpr const char* kLogConfigPath = "/data/app/conf/zlog.conf";

// Starts the log with these categories; the first is the default one. Each begins at its stored
// level, or at info. Ends the process when the configuration cannot be read, else returns 0.
int qz_platform_log_init_ex(std::initializer_list<std::string_view> categories,
                            const std::filesystem::path& config = kLogConfigPath);
int qz_platform_log_init(std::string_view category,
                         const std::filesystem::path& config = kLogConfigPath);

// The level of a category; an empty or unknown name means the default category.
LogLevel log_level_get(std::string_view category = {});

// Changes a category's level and stores it for the next start. False when this process has no such
// category or the value is no level.
bool log_level_set(std::string_view category, LogLevel level);

// Writes one line; use the macros. Line ends at the end of the text are dropped.
[[gnu::format(printf, 6, 7)]] void log_m(std::string_view category, const char* file,
                                         const char* function, int line, LogLevel level,
                                         const char* format, ...);

// For our own mistakes: prints a backtrace and aborts.
[[noreturn]] void qz_fatal_assert();

}  // namespace qz

// QZ_LOG_M("qz_gnss", kWarn, "no reply to %s", command) logs to a named category. Every line gets
// the "%s %d : " prefix (function, line) from here.
#define QZ_LOG_M(category, level, ...) \
  ::qz::log_m(category, __FILE_NAME__, __func__, __LINE__, ::qz::LogLevel::level, __VA_ARGS__)

#define QZ_LOG_DEBUG(...) QZ_LOG_M("", kDebug, __VA_ARGS__)
#define QZ_LOG_INFO(...) QZ_LOG_M("", kInfo, __VA_ARGS__)
#define QZ_LOG_NOTICE(...) QZ_LOG_M("", kNotice, __VA_ARGS__)
#define QZ_LOG_WARN(...) QZ_LOG_M("", kWarn, __VA_ARGS__)
#define QZ_LOG_ERROR(...) QZ_LOG_M("", kError, __VA_ARGS__)
#define QZ_LOG_FATAL(...) QZ_LOG_M("", kFatal, __VA_ARGS__)
