// The Unicore receive steps: up to ten reads a pass into a receive buffer, and the watch on the
// second port's silence that moves a requested ephemeris clear on.
#pragma once

#include <atomic>
#include <cstdint>
#include <ctime>

#include "libs/gnss/core/buffer.h"
#include "libs/gnss/core/types.h"

namespace qz::gnss::unicore {

struct SilenceWatch {
  bool silent = false;
  timespec since{};
};

enum class ClosedPort { kNothingToRead, kReadError };

// `watch` is given for the second port only. 0, or -1 after a read error.
QZ_INT32 read_port(int fd, ReceiveBuffer* buffer, ClosedPort closed, SilenceWatch* watch,
                   std::atomic<std::uint32_t>& cleaneph);

}  // namespace qz::gnss::unicore
