#pragma once

#include <optional>
#include <string>

#include "sim/devices/common/pseudo_terminal.h"

namespace sim {

// The battery module's boot loader: receives one file by YMODEM and refuses that many good blocks
// on the way. Nothing when the sender gives up.
std::optional<std::string> receive_firmware(PseudoTerminal& line, int refused_blocks);

}  // namespace sim
