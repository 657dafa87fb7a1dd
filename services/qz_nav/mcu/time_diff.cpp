#include "services/qz_nav/mcu/time_diff.h"

#include <fcntl.h>

#include "framework/log/log.h"
#include "framework/util/files.h"
#include "framework/util/text.h"
#include "services/qz_nav/state/pipes.h"

namespace qz::nav {
namespace {

constexpr std::size_t kBatchRecords = 64;

}  // namespace

Result TimeDiffRecorder::time_diff_fifo_init() {
  return open_pipe(pipe_, "time diff", kTimeDiffPipe);
}

void TimeDiffRecorder::follow_project() {
  if (project_ && state_.is_running(*project_)) return;
  if (file_) close();
  project_ = state_.running_project();
  if (project_) open();
}

void TimeDiffRecorder::mcu_cmd_time_diff_handler(const TIME_DIFF_STRUCT& record) {
  if (!project_) return;
  if (ipc_write(pipe_, record_bytes(record)) != kOk) QZ_LOG_ERROR("time diff fifo write failed!");
  if (!file_) return;
  batch_ += format("realTime: %012u %012.6f\r\nfakeTime: %012u %012.6f\r\n\r\n", record.real_week,
                   record.real_second, record.fake_week, record.fake_second);
  ++batch_records_;
}

void TimeDiffRecorder::mcu_time_diff_record_buffer_handler(bool real_time_ready) {
  if (batch_records_ == 0) return;
  const bool tag_due = tag_pending_ && real_time_ready && state_.timed_type == TimedType::kFake;
  if (tag_due || batch_records_ >= kBatchRecords) write_batch();
  if (tag_due) write_tag();
}

void TimeDiffRecorder::open() {
  const auto path = project_->folder / "GPS/Time/time.diff";
  QZ_LOG_INFO("mcu time diff file: %s", path.c_str());
  file_ = open_file(path, O_WRONLY | O_CREAT | O_TRUNC | O_APPEND);
  if (!file_) {
    QZ_LOG_ERROR("time diff file open failed! file name: %s", path.c_str());
    return;
  }
  size_ = 0;
  unbroken_ = true;
  tag_pending_ = true;
  if (state_.timed_type == TimedType::kReal) write_tag();
}

void TimeDiffRecorder::close() {
  write_batch();
  if (file_.close()) {
    QZ_LOG_INFO("time diff file close success!");
  } else {
    QZ_LOG_ERROR("time diff file close failed!");
  }
}

void TimeDiffRecorder::write_batch() {
  if (!append(bytes_of(batch_))) QZ_LOG_ERROR("time diff file write failed!");
  batch_.clear();
  batch_records_ = 0;
}

void TimeDiffRecorder::write_tag() {
  if (!append(bytes_of("realTime ready\r\n"))) {
    QZ_LOG_ERROR("real time tag write failed!");
    return;
  }
  tag_pending_ = false;
  QZ_LOG_INFO("real time tag write success");
}

// A write that the card does not take is cut off and ends the file: a later, smaller one might fit
// and leave a hole.
bool TimeDiffRecorder::append(ByteView bytes) {
  if (!unbroken_) return false;
  unbroken_ = append_whole(file_.get(), bytes, size_);
  return unbroken_;
}

}  // namespace qz::nav
