#pragma once

// YMODEM as the battery module's boot loader speaks it: one file, a single EOT, and no "C" before
// the end block. Failures are logged.

#include <filesystem>

#include "framework/util/unique_fd.h"

namespace qz {

// Over a line that is open and not read by anyone else.
bool em_ymodem_send_fd(const UniqueFd& line, const std::filesystem::path& file);

// Opens the line for the transfer.
bool em_ymodem_send(const std::filesystem::path& node, const std::filesystem::path& file);

}  // namespace qz
