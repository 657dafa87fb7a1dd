/*
 * Collects records in a ring and drains them into a pipe in chunks that always end on a record
 * boundary.
 */
#include "services/qz_nav/recording/record_pipe.h"

#include <climits>

#include "framework/log/log.h"
#include "services/qz_nav/state/pipes.h"

namespace qz::nav {
namespace {

constexpr std::size_t kRingBytes = 2048000;

}  // namespace

// POSIX makes pipe writes of up to PIPE_BUF bytes atomic, so the chunk is the largest multiple of
// the record size within it: 4032 bytes, or 42 records, for 96-byte records and a PIPE_BUF of
// 4096. record_bytes must be from 1 to PIPE_BUF.
RecordPipe::RecordPipe(const char* name, const char* path, std::size_t record_bytes)
    : name_(name), path_(path), ring_(kRingBytes), chunk_(PIPE_BUF - PIPE_BUF % record_bytes) {}

Result RecordPipe::open() { return open_pipe(pipe_, name_, path_); }

void RecordPipe::add(ByteView records) {
  if (ring_.add(records) != kOk) QZ_LOG_ERROR("%s fifo ring buf add failed!", name_);
}

void RecordPipe::drain() {
  while (const std::size_t size = ring_.take(chunk_)) {
    const bool lost = ipc_write(pipe_, ByteView(chunk_).first(size)) != kOk;
    // Once per outage: a reader that is away would otherwise fill the log.
    if (lost && !losing_) QZ_LOG_ERROR("%s fifo write failed!", name_);
    // A write that succeeds ends the outage, so the next loss is logged again.
    losing_ = lost;
  }
}

}  // namespace qz::nav
