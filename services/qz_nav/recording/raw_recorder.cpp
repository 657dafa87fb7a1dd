/*
 * Turns a stream of bytes into one file per running project and publishes the file's MD5 when it
 * closes. Added bytes wait in a ring until follow, called once a tick, finds a full batch or a
 * request to write now; write_waiting then cuts them into chunks, and write_chunk appends each one
 * before it feeds the digest and the copy pipe. Only follow opens and closes files, so file_
 * belongs to the ticking thread, and the adding thread shares just the ring and the atomic flags
 * with it.
 */
#include "services/qz_nav/recording/raw_recorder.h"

#include <fcntl.h>

#include <cstdio>

#include "framework/bus/bus.h"
#include "framework/log/log.h"
#include "framework/util/files.h"
#include "framework/util/text.h"
#include "messages/events.h"
#include "messages/pipes.h"
#include "messages/project.h"
#include "services/qz_nav/state/tick.h"

namespace qz::nav {
namespace {

// Also the upper limit of what the DVN report covers, because report_check is given the first
// chunk.
constexpr std::size_t kChunkBytes = 102400;
constexpr std::size_t kCopyBytes = 4096;
constexpr const char* kRoverFolder = "GPS/Rover/";

// Turns "2026-06-30-121535" into "20260630_121535". A time that does not parse still gives a name,
// with zeros for the parts not read: "no time" becomes "00000000_000000".
std::string file_stem(const std::string& start_time) {
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
  if (std::sscanf(start_time.c_str(), "%9d-%9d-%9d-%02d%02d%02d", &year, &month, &day, &hour,
                  &minute, &second) != 6) {
    QZ_LOG_WARN("project time format error!");
  }
  return format("%04d%02d%02d_%02d%02d%02d", year, month, day, hour, minute, second);
}

}  // namespace

// The ring holds ten batches, as do those of the other kinds, which leaves room to go on adding
// while a write is slow.
const RawFileKind kGnssFile{"_T.gps", 4096000,     409600, kNavUxGpsPipe,
                            true,     "gnss rtcm", "rtcm", "gps"};
const RawFileKind kImuFile{"_I.imr", 2048000, 204800, kNavUxImrPipe, false, "imr", "imr", "imr"};
const RawFileKind kEncoderFile{"_M.mot", 2048000, 204800, nullptr, false, "enc", "mot", "enc"};

// Keeps a reference to the kind, which must therefore outlive the recorder.
RawRecorder::RawRecorder(const RawFileKind& kind)
    : kind_(kind), ring_(kind.ring_bytes), chunk_(kChunkBytes) {}

Result RawRecorder::open_copy_pipe() {
  if (ipc_init(copy_pipe_, kind_.copy_pipe, PipeMode::kNonBlocking) != kOk) {
    QZ_LOG_ERROR("nav ux %s fifo init failure", kind_.digest_name);
    return kErrFailed;
  }
  QZ_LOG_INFO("nav ux %s fifo init success", kind_.digest_name);
  return kOk;
}

void RawRecorder::follow(const NavState& state, const std::function<void(bool)>& on_change) {
  if (file_ && state.is_running(file_->project)) {
    // The flag is cleared before the ring is read, so a request that arrives during the write
    // stays set for the next tick.
    if (write_now_.exchange(false) || ring_.len() >= kind_.batch_bytes) write_waiting();
  } else if (file_) {
    // Told first, so that adding stops before the last bytes are drained. The next project's file
    // opens on a later tick at the earliest.
    on_change(false);
    close();
  } else if (retry_ticks_ > 0) {
    --retry_ticks_;
  } else if (const auto project = state.running_project()) {
    if (open(*project) == kOk) return on_change(true);
    retry_ticks_ = kTicksPerSecond;
  }
}

Result RawRecorder::open(const Project& project) {
  // Bytes left from before this file would otherwise become its beginning.
  ring_.clean();
  std::string name = file_stem(project.start_time) + kind_.suffix;
  UniqueFd fd =
      open_file(project.folder / kRoverFolder / name, O_WRONLY | O_CREAT | O_TRUNC | O_APPEND);
  if (!fd) {
    QZ_LOG_ERROR("open %s file failed!", kind_.file_name);
    QZ_LOG_ERROR("%s record file create failed!", kind_.stream_name);
    return kErrFailed;
  }
  file_ = File{.project = project, .fd = std::move(fd), .name = std::move(name)};
  // Cleared before open_ is set, so a request made by a thread that has seen the file open is not
  // lost.
  write_now_ = false;
  open_ = true;
  QZ_LOG_INFO("%s md5 start", kind_.digest_name);
  if (copy_pipe_) QZ_LOG_INFO("%s fifo write enable", kind_.digest_name);
  return kOk;
}

void RawRecorder::add(ByteView bytes) {
  if (ring_.add(bytes) != kOk) QZ_LOG_ERROR("%s record ring buf add failed!", kind_.stream_name);
}

void RawRecorder::add_at_once(ByteView bytes) {
  add(bytes);
  // Set after the bytes are in the ring, so the tick that sees the flag also finds them.
  write_now_ = true;
}

void RawRecorder::close() {
  write_waiting();
  // A write error may surface only when the descriptor is closed, so this counts as a failed write
  // too.
  if (!file_->fd.close()) write_failed_ = true;
  QZ_LOG_INFO("%s record file size is %zu bytes", kind_.stream_name, file_->size);
  if (file_->left_out > 0) {
    QZ_LOG_ERROR("#error-data# %s record: %zu bytes not written after the first failed write",
                 kind_.stream_name, file_->left_out);
  }

  MD5_INFO_STRUCT report;
  set_text(report.path, kRoverFolder + file_->name);
  set_text(report.md5, to_hex(md5_finish(file_->digest)));
  file_.reset();
  open_ = false;
  QZ_LOG_INFO("%s md5: %s", kind_.digest_name, report.md5);
  qz_platform_sal_publish(MSG_ID_MD5_INFO, report);
  QZ_LOG_INFO("%s record stop", kind_.stream_name);
}

void RawRecorder::write_waiting() {
  // The length is read once, so bytes added meanwhile wait for the next call and the loop ends.
  // With 250000 bytes waiting, the chunks are 102400, 102400 and 45200.
  for (std::size_t left = ring_.len(); left > 0;) {
    const auto chunk = std::span(chunk_).first(std::min(left, kChunkBytes));
    left -= ring_.take(chunk);
    write_chunk(chunk);
  }
}

// A later chunk might fit where this one did not, and leave a hole.
void RawRecorder::write_chunk(ByteView chunk) {
  // Must be read before append_whole, which advances the size.
  const bool first = file_->size == 0;
  if (file_->left_out > 0 || !append_whole(file_->fd.get(), chunk, file_->size)) {
    if (file_->left_out == 0) {
      write_failed_ = true;
      QZ_LOG_ERROR("%s record file write failed!", kind_.stream_name);
    }
    file_->left_out += chunk.size();
    // Leaves before the digest is updated, so the MD5 matches the bytes that are in the file.
    return;
  }
  if (kind_.reports_check && first) report_check(chunk);
  md5_update(file_->digest, chunk);
  if (copy_pipe_ && file_->copied < kCopyBytes) copy_beginning(chunk);
}

void RawRecorder::copy_beginning(ByteView chunk) {
  // The caller has checked that copied is below kCopyBytes, so the subtraction cannot wrap. If
  // 1000 bytes have been copied, at most 3096 more go out.
  const ByteView part = chunk.first(std::min(chunk.size(), kCopyBytes - file_->copied));
  if (ipc_write(copy_pipe_, part) != kOk) {
    QZ_LOG_WARN("nav ux %s fifo write failure", kind_.digest_name);
    return;
  }
  QZ_LOG_INFO("nav ux %s fifo write success len = %zu", kind_.digest_name, part.size());
  file_->copied += part.size();
  if (file_->copied == kCopyBytes) QZ_LOG_INFO("%s fifo write disable", kind_.digest_name);
}

void RawRecorder::report_check(ByteView first_chunk) const {
  DVN_INFO_STRUCT report{.size = static_cast<std::uint32_t>(first_chunk.size())};
  set_text(report.name, file_->name);
  std::ranges::copy(md5(first_chunk), report.md5);
  QZ_LOG_INFO("gnss dvn file check size is %u bytes", report.size);
  qz_platform_sal_publish(MSG_ID_DVN_INFO, report);
}

}  // namespace qz::nav
