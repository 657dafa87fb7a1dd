#pragma once

// For tests that link fw_util.

#include <string>

#include "framework/util/pipe.h"

namespace test {

// Empties a named pipe that is open elsewhere.
inline std::string drain_pipe(const char* path) {
  const qz::UniqueFd pipe = qz::FIFO_Open(path, qz::PipeMode::kNonBlocking);
  std::string bytes;
  std::array<std::uint8_t, 4096> buffer;
  for (ssize_t count = 0; (count = qz::FIFO_Read(pipe, buffer)) > 0;) {
    bytes.append(buffer.begin(), buffer.begin() + count);
  }
  return bytes;
}

}  // namespace test
