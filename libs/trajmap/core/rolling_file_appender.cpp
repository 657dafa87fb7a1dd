/*
 * Turns log records into CSV lines, scrambles them and appends them to a size-limited series of
 * numbered files. A write formats and scrambles its record before it takes the mutex, then opens,
 * rolls or just appends. firstWrite_ links the calls: close() sets it, so that the next write
 * opens whatever path_ then names. The flush thread shares the mutex and the handle with the
 * writers.
 */
#include "libs/trajmap/core/rolling_file_appender.h"

#include <unistd.h>

#include <condition_variable>
#include <ctime>
#include <iomanip>

#include "libs/trajmap/core/scramble.h"

namespace SLAM {
namespace {

constexpr char kHeader[] =
    "\xEF\xBB\xBF"
    "Date;Time;Severity;TID;Message\n";
constexpr std::size_t kMaxMessageLength = 32000;

// The value of the severity is the index into kTags, so the letters must keep the order of the
// enumerators. A value beyond them gives 'N'.
char tagOf(Severity severity) {
  constexpr std::string_view kTags = "NFEWIDV";
  const auto index = static_cast<std::size_t>(severity);
  return index < kTags.size() ? kTags[index] : kTags[0];
}

// For "a.log" and 1 the extension ".log" is replaced by "1.log", which gives "a.1.log". Number 0
// is the live file.
std::filesystem::path numbered(std::filesystem::path path, int number) {
  if (number == 0) return path;
  return path.replace_extension(std::to_string(number) + path.extension().string());
}

}  // namespace

std::string formatCsvLine(const LogRecord& record) {
  using std::chrono::milliseconds;
  const auto millis = std::chrono::floor<milliseconds>(record.time.time_since_epoch()).count();
  const std::time_t seconds = millis / 1000;
  std::tm utc{};
  ::gmtime_r(&seconds, &utc);

  std::string message = record.message.substr(0, kMaxMessageLength);
  if (record.message.size() > kMaxMessageLength) message += "...";

  std::ostringstream line;
  // With the quote as its own escape, a"b becomes "a""b" and backslashes stay as they are. No line
  // break is added after the closing quote.
  line << std::put_time(&utc, "%Y/%m/%d;%H:%M:%S.") << std::setfill('0') << std::setw(3)
       << millis % 1000 << ";[" << tagOf(record.severity) << ']' << record.tid << ';'
       << std::quoted(message, '"', '"');
  return std::move(line).str();
}

RollingFileAppender::RollingFileAppender(std::filesystem::path path, std::uint64_t maxFileBytes,
                                         int maxFiles)
    : maxFileBytes_(maxFileBytes), maxFiles_(maxFiles), key_(logKey()), path_(std::move(path)) {}

void RollingFileAppender::write(const LogRecord& record) {
  std::string line = formatCsvLine(record);
  xorEncryptDecrypt(line, {&key_, 1});

  const std::lock_guard lock(fileMutex_);
  // open() clears the flag even if it fails, so a bad path is not tried again at every record. The
  // size is checked before the append, so a file can pass the limit by one record.
  if (firstWrite_) {
    open();
  } else if (file_ && fileBytes_ > maxFileBytes_) {
    roll();
  }
  append(line);
}

void RollingFileAppender::setFileName(std::filesystem::path path) {
  const std::lock_guard lock(fileMutex_);
  close();
  path_ = std::move(path);
}

void RollingFileAppender::closeLogFile() {
  const std::lock_guard lock(fileMutex_);
  close();
}

void RollingFileAppender::open() {
  firstWrite_ = false;
  if (path_.empty()) return;
  file_.reset(std::fopen(path_.c_str(), "ae"));
  std::error_code error;
  fileBytes_ = std::filesystem::file_size(path_, error);
  if (error) fileBytes_ = 0;
  // Appending to a file from an earlier run must not repeat the header.
  if (fileBytes_ == 0) append(kHeader);
}

void RollingFileAppender::close() {
  if (file_) ::fsync(::fileno(file_.get()));
  file_.reset();
  firstWrite_ = true;
}

void RollingFileAppender::roll() {
  close();
  std::error_code ignored;
  // With three files, a.2.log is removed, a.1.log becomes a.2.log and a.log becomes a.1.log. Going
  // down from the highest number keeps each target free. Errors are ignored because some numbers
  // may not exist yet.
  std::filesystem::remove(numbered(path_, maxFiles_ - 1), ignored);
  for (int number = maxFiles_ - 2; number >= 0; --number) {
    std::filesystem::rename(numbered(path_, number), numbered(path_, number + 1), ignored);
  }
  open();
}

void RollingFileAppender::append(const std::string& bytes) {
  if (!file_) return;
  // Bypasses the stdio buffer, so a failed write leaves nothing pending there. Bytes that did not
  // get through are not counted.
  const ssize_t written = ::write(::fileno(file_.get()), bytes.data(), bytes.size());
  if (written > 0) fileBytes_ += written;
}

void RollingFileAppender::startBackgroundFlush(int intervalMs) {
  flushIntervalMs_ = intervalMs;
  if (flusher_.joinable()) return;
  flusher_ = std::jthread([this](const std::stop_token& stop) { backgroundFlushLoop(stop); });
}

// Assigning an empty thread requests the stop and joins. The caller must not hold fileMutex_,
// which the loop needs to wake up.
void RollingFileAppender::stopBackgroundFlush() { flusher_ = {}; }

void RollingFileAppender::backgroundFlushLoop(const std::stop_token& stop) {
  std::condition_variable_any sleep;
  std::unique_lock lock(fileMutex_);
  // The wait releases the mutex, so writers go on between flushes. It gives false at a timeout,
  // which leads to a flush, and true as soon as a stop is requested.
  while (!sleep.wait_for(lock, stop, std::chrono::milliseconds(flushIntervalMs_),
                         [&] { return stop.stop_requested(); })) {
    if (file_) ::fsync(::fileno(file_.get()));
  }
}

}  // namespace SLAM
