/*
 * Keeps one process-wide pair of a queue and a rolling file that carries log records into the
 * project's folder. The first open creates the pair, and later ones only point the file elsewhere.
 * Switching and closing drain the queue first, so that queued records reach the file they were
 * logged for.
 */
#include "libs/trajmap/core/solver_log.h"

#include <memory>

#include "libs/trajmap/core/async_appender.h"
#include "libs/trajmap/core/rolling_file_appender.h"

namespace SLAM {
namespace {

constexpr std::uint64_t kMaxFileBytes = 50 * 1024 * 1024;
constexpr int kMaxFiles = 3;
constexpr int kFlushIntervalMs = 5000;

struct SolverLog {
  explicit SolverLog(const std::string& path) : file(path, kMaxFileBytes, kMaxFiles) {
    queue.addAppender(&file);
    attachLogAppender(&queue);
  }
  ~SolverLog() { detachLogAppender(&queue); }

  // Declared before the queue, which points to it, and so destroyed after it.
  RollingFileAppender file;
  AsyncAppender queue;
};

std::unique_ptr<SolverLog> g_log;

}  // namespace

void openSlamLog(const std::string& folder) {
  const std::string path = folder + "/log_slam.log";
  if (g_log) {
    g_log->queue.waitUntilDrained();
    g_log->file.setFileName(path);
  } else {
    g_log = std::make_unique<SolverLog>(path);
  }
  g_log->file.startBackgroundFlush(kFlushIntervalMs);
}

IAppender* slamLogFileAppender() { return g_log ? &g_log->queue : nullptr; }

void drainSlamLog() {
  if (g_log) g_log->queue.waitUntilDrained();
}

void releaseSlamLog() {
  if (!g_log) return;
  g_log->queue.waitUntilDrained();
  g_log->file.stopBackgroundFlush();
  // Unlike closeLogFile(), an empty name keeps the next record from opening the file again.
  g_log->file.setFileName({});
}

void closeSlamLogFileAppender() {
  if (!g_log) return;
  g_log->queue.waitUntilDrained();
  g_log->file.stopBackgroundFlush();
  g_log->file.closeLogFile();
}

}  // namespace SLAM
