// The library's log: SLAM_LOG_INFO << "frames: " << count;
// Any thread may log. A line feed is added to each message. Until an appender is attached, and for
// debug messages, the operands are not even evaluated.
#pragma once

#include <chrono>
#include <sstream>
#include <string>

namespace SLAM {

enum class Severity { None, Fatal, Error, Warning, Info, Debug, Verbose };

struct LogRecord {
  std::chrono::system_clock::time_point time;
  Severity severity = Severity::None;
  int tid = 0;
  std::string message;
};

class IAppender {
 public:
  virtual ~IAppender() = default;
  virtual void write(const LogRecord& record) = 0;
};

// Attaches an appender to the process's one logger, which does not own it. Null is ignored, and so
// is an appender that is attached already.
void attachLogAppender(IAppender* appender);
// Once this returns the appender gets no more records.
void detachLogAppender(IAppender* appender);

void setMaxLogSeverity(Severity severity);  // Info at first
bool isLogged(Severity severity);

// Collects one message and hands it to the appenders when it is destroyed.
class LogLine {
 public:
  explicit LogLine(Severity severity) : severity_(severity) {}
  ~LogLine();

  std::ostream& stream() { return stream_; }

  // Lets the macro be one expression, which is safe under an `if` without braces.
  struct End {
    void operator&(const std::ostream&) const {}
  };

 private:
  Severity severity_;
  std::ostringstream stream_;
};

}  // namespace SLAM

#define SLAM_LOG(severity) \
  !::SLAM::isLogged(severity) ? void() : ::SLAM::LogLine::End() & ::SLAM::LogLine(severity).stream()

#define SLAM_LOG_ERROR SLAM_LOG(::SLAM::Severity::Error)
#define SLAM_LOG_WARNING SLAM_LOG(::SLAM::Severity::Warning)
#define SLAM_LOG_INFO SLAM_LOG(::SLAM::Severity::Info)
#define SLAM_LOG_DEBUG SLAM_LOG(::SLAM::Severity::Debug)
