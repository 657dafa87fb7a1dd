#pragma once

#include "framework/util/pipe.h"
#include "framework/util/ring_buf.h"

namespace qz::nav {

// Streams records of one size to the SLAM service. The pipe has no framing, so a record is either
// written whole or dropped whole. One thread adds, another drains; neither ever waits.
class RecordPipe {
 public:
  // `name` is for log lines.
  RecordPipe(const char* name, const char* path, std::size_t record_bytes);

  // Before the first drain. Does nothing once it has succeeded.
  Result open();

  void add(ByteView records);

  // Writes all that waits. What the pipe cannot take is lost.
  void drain();

 private:
  const char* const name_;
  const char* const path_;
  ring_buf ring_;
  Bytes chunk_;
  ipc_channel pipe_;
  bool losing_ = false;
};

}  // namespace qz::nav
