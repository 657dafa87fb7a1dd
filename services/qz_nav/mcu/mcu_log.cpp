/*
 * Collects the microcontroller's log text in memory and appends it to a file on each tick. The
 * file can be opened only when a calendar time is known, since its name contains one, so earlier
 * text waits in a bounded buffer. The boot number in the name is derived from a stored index.
 */
#include "services/qz_nav/mcu/mcu_log.h"

#include <fcntl.h>

#include "framework/log/log.h"
#include "framework/util/files.h"
#include "framework/util/text.h"

namespace qz::nav {
namespace {

constexpr const char* kFolder = "/log/mcu";
constexpr std::size_t kMaxWaitingBytes = 4095;
constexpr unsigned kLastIndex = 9999;

}  // namespace

unsigned mcu_log_get_file_index() {
  const std::string text = read_file("/userconfig/log_index").value_or("");
  const unsigned next = parse_number<unsigned>(trim(text)).value_or(0);
  // The stored index is one ahead: 42 means boot 41, and 1 means the count has wrapped from 9999.
  // A missing, unreadable or out-of-range value gives 1.
  if (next == 0 || next > kLastIndex) return 1;
  return next == 1 ? kLastIndex : next - 1;
}

Result McuLog::mcu_log_file_create(const CalendarTime& time) {
  // A point time arrives again whenever the configuration is repeated. The file already open is
  // kept.
  if (file_) {
    QZ_LOG_INFO("mcu log file has already created");
    return kOk;
  }
  if (dir_create(kFolder) != kOk) {
    QZ_LOG_ERROR("mcu log file path create failed!");
    return kErrFailed;
  }
  const std::string path =
      format("%s/qz_mcu_%u_%04d%02d%02d_%02d%02d%02d.log", kFolder, mcu_log_get_file_index(),
             time.year, time.month, time.day, time.hour, time.minute, time.second);
  file_ = open_file(path, O_WRONLY | O_CREAT | O_TRUNC);
  if (!file_) {
    QZ_LOG_ERROR("open log file failed!");
    return kErrFailed;
  }
  QZ_LOG_INFO("log file: %s", path.c_str());
  return kOk;
}

void McuLog::mcu_log_data_buffer(ByteView text) {
  // A piece that does not fit is dropped whole: with 4000 bytes waiting, 100 more are refused but
  // 95 still fit.
  if (!file_ && waiting_.size() + text.size() > kMaxWaitingBytes) return;
  waiting_.insert(waiting_.end(), text.begin(), text.end());
}

void McuLog::mcu_log_record_buffer_handler() {
  if (!file_ || waiting_.empty()) return;
  if (!write_all(file_.get(), waiting_)) QZ_LOG_ERROR("log record file write failed!");
  // Cleared after a failed write too, so the buffer cannot grow without end. That text is lost.
  waiting_.clear();
}

}  // namespace qz::nav
