#pragma once

// The debug console's requests, which every service's router answers itself.

#include <cstddef>
#include <cstdint>

#include "framework/bus/channel.h"

namespace qz {

inline constexpr std::int32_t kShellEventId = -2;

enum class ShellCommand : std::int32_t {
  kGnssAngleGet = 1,
  kGnssAngleSet = 2,  // the angle is the byte after the command
  kLogLevelGet = 3,   // replies with one byte
  kLogLevelSet = 4,
  kThreadCountGet = 5,  // replies with 64 bits
};

// Only kLogLevelSet needs the whole record.
struct SH_Command_T {
  ShellCommand command{};
  char module[16] = {};
  std::uint8_t level = 0;
  std::uint8_t reserved[3] = {};
};
static_assert(sizeof(SH_Command_T) == 24 && offsetof(SH_Command_T, level) == 20);

Reply answer_shell_command(ByteView payload, std::uint64_t max_threads);

}  // namespace qz
