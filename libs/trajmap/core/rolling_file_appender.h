#pragma once

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "libs/trajmap/core/log.h"

namespace SLAM {

// One record of the log file, before it is scrambled.
std::string formatCsvLine(const LogRecord& record);

// Writes a plain header and scrambled records to a file, which is opened at the first record and
// renamed from "a.log" to "a.1.log" once it is over the size limit. Records that cannot be written
// are dropped without a word. Thread-safe, except that one thread starts and stops the flush.
class RollingFileAppender : public IAppender {
 public:
  RollingFileAppender(std::filesystem::path path, std::uint64_t maxFileBytes, int maxFiles);

  void write(const LogRecord& record) override;
  // An empty path closes the file, and records are dropped until the next name.
  void setFileName(std::filesystem::path path);
  // Forces the file to the disk and closes it; the next record opens it again.
  void closeLogFile();

  // Forces the file to the disk periodically. A new interval holds from the next period on.
  void startBackgroundFlush(int intervalMs);
  void stopBackgroundFlush();

 private:
  struct CloseFile {
    void operator()(std::FILE* file) const { std::fclose(file); }
  };

  // These four need `fileMutex_`.
  void open();
  void close();
  void roll();
  void append(const std::string& bytes);

  void backgroundFlushLoop(const std::stop_token& stop);

  const std::uint64_t maxFileBytes_;
  const int maxFiles_;
  const char key_;

  std::mutex fileMutex_;
  std::filesystem::path path_;
  std::unique_ptr<std::FILE, CloseFile> file_;
  std::uint64_t fileBytes_ = 0;
  bool firstWrite_ = true;

  std::atomic<int> flushIntervalMs_ = 0;
  std::jthread flusher_;
};

}  // namespace SLAM
