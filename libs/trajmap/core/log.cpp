#include "libs/trajmap/core/log.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <vector>

namespace SLAM {
namespace {

struct Logger {
  std::atomic<Severity> maxSeverity = Severity::Info;
  std::atomic<bool> hasAppender = false;
  std::mutex mutex;
  std::vector<IAppender*> appenders;
};

// Never destroyed: other statics and detached threads may log while the process exits.
Logger& logger() {
  static Logger& instance = *new Logger;
  return instance;
}

}  // namespace

void attachLogAppender(IAppender* appender) {
  Logger& log = logger();
  const std::lock_guard lock(log.mutex);
  if (!appender || std::ranges::count(log.appenders, appender) > 0) return;
  log.appenders.push_back(appender);
  log.hasAppender = true;
}

void detachLogAppender(IAppender* appender) {
  Logger& log = logger();
  const std::lock_guard lock(log.mutex);
  std::erase(log.appenders, appender);
  log.hasAppender = !log.appenders.empty();
}

void setMaxLogSeverity(Severity severity) { logger().maxSeverity = severity; }

bool isLogged(Severity severity) {
  return logger().hasAppender && severity <= logger().maxSeverity;
}

LogLine::~LogLine() {
  stream_ << '\n';
  const LogRecord record{std::chrono::system_clock::now(), severity_, ::gettid(),
                         std::move(stream_).str()};
  const std::lock_guard lock(logger().mutex);
  for (IAppender* appender : logger().appenders) appender->write(record);
}

}  // namespace SLAM
