#pragma once

#include "framework/log/log.h"
#include "framework/util/pipe.h"

namespace qz::nav {

// Opens a pipe that never waits, unless it is open already. `name` is for log lines.
inline Result open_pipe(ipc_channel& pipe, const char* name, const char* path) {
  if (pipe) return kOk;
  QZ_LOG_INFO("%s fifo path: %s", name, path);
  if (ipc_init(pipe, path, PipeMode::kNonBlocking) == kOk) return kOk;
  QZ_LOG_ERROR("%s fifo init failed!", name);
  return kErrFailed;
}

}  // namespace qz::nav
