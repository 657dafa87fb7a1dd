#include "framework/log/log.h"

#include <execinfo.h>
#include <spdlog/logger.h>
#include <spdlog/sinks/stdout_sinks.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <deque>

#include "framework/log/numbered_file_sink.h"

namespace qz {
namespace {

constexpr std::size_t kMaxTextBytes = 4096;
constexpr int kLevelStep = 20;
constexpr std::array kLevelNames = {"DEBUG", "INFO", "NOTICE", "WARN", "ERROR", "FATAL"};

bool is_level(int value) {
  return value % kLevelStep == 0 && value >= static_cast<int>(LogLevel::kDebug) &&
         value <= static_cast<int>(LogLevel::kFatal);
}

struct Category {
  Category(std::string_view name, spdlog::sink_ptr sink)
      : logger(std::string(name), std::move(sink)) {
    logger.set_pattern("%Y-%m-%d %H:%M:%S.%e %t %v");
  }

  spdlog::logger logger;
  std::atomic<LogLevel> level = LogLevel::kInfo;
};

struct Log {
  std::deque<Category> categories;  // fixed once the log is published
  std::filesystem::path levels_path;
  std::mutex levels_mutex;

  Category* find(std::string_view name) {
    for (Category& category : categories) {
      if (category.logger.name() == name) return &category;
    }
    return nullptr;
  }

  Category& find_or_default(std::string_view name) {
    Category* category = find(name);
    return category ? *category : categories.front();
  }
};

// Logs are never destroyed, because detached threads log while the process exits.
Log& new_log() {
  static auto& logs = *new std::deque<Log>;
  return logs.emplace_back();
}

std::atomic<Log*>& current_log() {
  static std::atomic<Log*> current = [] {
    Log& log = new_log();
    log.categories.emplace_back("stderr", std::make_shared<spdlog::sinks::stderr_sink_mt>());
    return &log;
  }();
  return current;
}

}  // namespace

int qz_platform_log_init_ex(std::initializer_list<std::string_view> categories,
                            const std::filesystem::path& config) {
  const std::optional<LogSettings> settings = load_log_settings(config);
  if (!settings || categories.size() == 0) {
    QZ_LOG_FATAL("cannot start the log from %s", config.c_str());
    std::_Exit(EXIT_FAILURE);
  }

  std::atomic<Log*>& current = current_log();
  Log& log = new_log();
  log.levels_path = settings->folder / (".dbg_trace_lvls_" + std::string(*categories.begin()));
  StoredLevels levels = load_levels(log.levels_path);
  for (const std::string_view view : categories) {
    const std::string name(view);
    Category& category =
        log.categories.emplace_back(name, std::make_shared<NumberedFileSink>(name, *settings));
    if (is_level(levels[name])) category.level = static_cast<LogLevel>(levels[name]);
  }
  current = &log;
  return 0;
}

int qz_platform_log_init(std::string_view category, const std::filesystem::path& config) {
  return qz_platform_log_init_ex({category}, config);
}

LogLevel log_level_get(std::string_view category) {
  return current_log().load()->find_or_default(category).level;
}

bool log_level_set(std::string_view category, LogLevel level) {
  Log& log = *current_log();
  Category* target = log.find(category);
  if (!target || !is_level(static_cast<int>(level))) return false;

  const std::lock_guard lock(log.levels_mutex);
  target->level = level;
  StoredLevels levels;
  for (const Category& each : log.categories) {
    levels[each.logger.name()] = static_cast<int>(each.level.load());
  }
  if (!store_levels(log.levels_path, levels)) {
    QZ_LOG_WARN("cannot store the log levels in %s", log.levels_path.c_str());
  }
  return true;
}

void log_m(std::string_view category, const char* file, const char* function, int line,
           LogLevel level, const char* format, ...) {
  const int callers_errno = errno;
  Category& target = current_log().load()->find_or_default(category);
  if (level < target.level) return;

  char buffer[kMaxTextBytes] = "";
  va_list arguments;
  va_start(arguments, format);
  std::vsnprintf(buffer, sizeof buffer, format, arguments);
  va_end(arguments);

  std::string_view text(buffer);
  text = text.substr(0, text.find_last_not_of("\r\n") + 1);
  target.logger.info("{:<5} [{}] {} {} : {}", kLevelNames[static_cast<int>(level) / kLevelStep - 1],
                     file, function, line, text);
  errno = callers_errno;
}

void qz_fatal_assert() {
  std::array<void*, 64> frames;
  backtrace_symbols_fd(frames.data(), backtrace(frames.data(), frames.size()), STDERR_FILENO);
  std::abort();
}

}  // namespace qz
